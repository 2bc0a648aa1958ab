// Tests of wsnprintf: every conversion, the extremes of each number type,
// unknown conversions and output cut at the buffer's size.
#include "platform/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// Formats into a buffer with guard bytes behind it and checks the guards.
// The format reaches wsnprintf as a variable, so the compiler's format check
// does not apply (which lets the tests pass unknown conversions).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
template <typename... Args>
std::string fmt(size_t size, const char* format, Args... args) {
  // The 256-byte buffer is the upper bound for `size`; every call here passes 64 or less, so the
  // bytes from `size` to the end act as guards.
  char buffer[256];
  // Each byte is pre-filled with '#', so any byte wsnprintf writes at or past `size` shows up as a
  // changed guard.
  std::memset(buffer, '#', sizeof buffer);
  const int n = wsnprintf(buffer, size, format, args...);
  for (size_t i = size; i < sizeof buffer; ++i) {
    if (buffer[i] != '#') return "<wrote past the buffer>";
  }
  // The count must be below `size`, with a NUL at that index. So wsnprintf must return the number
  // of characters it stored, not the length the full text would have had. For example, fmt(3,
  // "%d", 12345) needs a return of 2.
  if (n < 0 || static_cast<size_t>(n) >= size || buffer[n] != '\0') {
    return "<bad count or no NUL>";
  }
  // This catches a NUL stored before position n, which the check above cannot see.
  if (std::strlen(buffer) != static_cast<size_t>(n)) return "<count differs>";
  return std::string(buffer, static_cast<size_t>(n));
}
#pragma GCC diagnostic pop

// Supplies a null char pointer for the "%s" case, which must print as "(null)".
const char* null_text() { return nullptr; }

// Every `got` is computed while the array is built, so all the formatting runs before any
// expectation. `note` labels the case through SCOPED_TRACE.
struct Case {
  std::string got;
  const char* expected;
  const char* note;
};

TEST(Format, ConversionsGiveTheirText) {
  // The LONG_MIN and LONG_MAX cases expect 19 digits plus a sign, so they assume a 64-bit long.
  const Case cases[] = {
      {fmt(64, "ORD_OTHER_ERROR (%d)", 3030), "ORD_OTHER_ERROR (3030)", "%d"},
      {fmt(64, "ORD_OTHER_ERROR (%d)", -1), "ORD_OTHER_ERROR (-1)", "%d < 0"},
      {fmt(64, "%d,", 258), "258,", "the layout note's prefix"},
      {fmt(64, "$*%d", 0), "$*0", "zero"},
      {fmt(64, "%i", -42), "-42", "%i"},
      {fmt(64, "%d %d", INT_MIN, INT_MAX), "-2147483648 2147483647", "int"},
      {fmt(64, "%u", UINT_MAX), "4294967295", "%u"},
      {fmt(64, "%ld", LONG_MIN), "-9223372036854775808", "LONG_MIN"},
      {fmt(64, "%li", LONG_MAX), "9223372036854775807", "LONG_MAX"},
      {fmt(64, "%lu", ULONG_MAX), "18446744073709551615", "%lu"},
      {fmt(64, "<%s>", "text"), "<text>", "%s"},
      {fmt(64, "<%s>", ""), "<>", "empty %s"},
      {fmt(64, "<%s>", null_text()), "<(null)>", "null %s"},
      {fmt(64, "%c%c", 'o', 'k'), "ok", "%c"},
      {fmt(64, "100%%"), "100%", "%%"},
      {fmt(64, "plain"), "plain", "no conversion"},
      {fmt(64, ""), "", "empty format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(c.got, c.expected);
  }
}

// An unknown conversion is copied as it stands and takes no argument. In "%5d|%d" the 7 goes to
// the second %d, giving "%5d|7".
TEST(Format, UnknownConversionIsCopiedAsItStands) {
  const Case cases[] = {
      {fmt(64, "a%qb"), "a%qb", "unknown letter"},
      {fmt(64, "%5d|%d", 7), "%5d|7", "width is not a conversion"},
      {fmt(64, "%lx|%d", 9), "%lx|9", "unknown long conversion"},
      {fmt(64, "end%"), "end%", "lone % at the end"},
      {fmt(64, "end%l"), "end%l", "%l at the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(c.got, c.expected);
  }
}

// The size counts the NUL. Size 5 keeps four characters ("hell"), and size 4 with -9999 keeps the
// sign and two digits.
TEST(Format, OutputIsCutAtTheBufferSize) {
  const Case cases[] = {
      {fmt(1, "anything %d", 5), "", "room for the NUL only"},
      {fmt(5, "hello world"), "hell", "plain text"},
      {fmt(3, "%d", 12345), "12", "inside a number"},
      {fmt(4, "%d", -9999), "-99", "after the sign"},
      {fmt(6, "ab%scd", "XYZ"), "abXYZ", "inside %s"},
      {fmt(6, "abcde"), "abcde", "exactly full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(c.got, c.expected);
  }
}

// A null buffer and a zero size both return 0. With size 0 the byte behind the pointer stays '#'.
TEST(Format, NoBufferStoresNothing) {
  EXPECT_EQ(wsnprintf(nullptr, 10, "x"), 0);
  char c = '#';
  EXPECT_EQ(wsnprintf(&c, 0, "x"), 0);
  EXPECT_EQ(c, '#');
}

}  // namespace
