// tests/recmgr/engine/key_order_test.cc - the order of keys and of entries
// against a key sought.
#include "recmgr/engine/key_order.h"

#include <gtest/gtest.h>

#include <string>

namespace recmgr::engine {
namespace {

// Builds a byte view over the whole string, embedded zero bytes included, because size() counts
// them: std::string("ab\0zz", 5) gives five bytes, so the last case in the table below tests
// compare_keys stopping at the 0 byte rather than at the view's end.
std::span<const uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Reduces any comparison result to -1, 0 or 1, so the tests only require compare_keys to return
// the right sign, never a particular magnitude; for example, 7 becomes 1 and -200 becomes -1.
int sign(int c) { return (c > 0) - (c < 0); }

TEST(KeyOrder, ComparesFoldedUnsignedBytesShorterFirst) {
  struct Case {
    std::string a, b;
    int expected;
    const char* note;
  };
  const Case cases[] = {
      {"abc", "ABC", 0, "A to Z fold to a to z"},
      {"aBc", "AbC", 0, "mixed case"},
      {"ab", "abc", -1, "a prefix sorts first"},
      {"ab", std::string("ab\x01", 3), -1, "shorter before a 01h byte"},
      {std::string("ab\x01", 3), "abc", -1, "01h before letters"},
      {"\xFE"
       "a",
       "zzz", 1, "0xFE sorts after ASCII"},
      {"\xFF", "\xFE", 1, "0xFF sorts highest"},
      {"\x80", "~", 1, "bytes from 0x80 are unsigned"},
      {"_", "a", -1, "underscore before lower-case letters"},
      {"_", "A", -1, "underscore before upper-case letters too"},
      {"Z", "_", 1, "Z folds to z, above the underscore"},
      {"[", "a", -1, "[ (0x5B) is not folded"},
      {"@", "A", -1, "@ (0x40) is not folded"},
      {"\xC0", "\xE0", -1, "no folding above 0x7F"},
      {"", "a", -1, "an empty key sorts first"},
      {"", "", 0, "two empty keys"},
      {std::string("ab\0zz", 5), "ab", 0, "a key ends at its first 0 byte"},
  };
  // Each pair is checked in both orders, and the swapped call must give the negated sign; this
  // catches a comparison that is not antisymmetric, such as one that returns -1 for every pair of
  // unequal keys.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(sign(compare_keys(bytes_of(c.a), bytes_of(c.b))), c.expected);
    EXPECT_EQ(sign(compare_keys(bytes_of(c.b), bytes_of(c.a))), -c.expected);
  }
}

// Checks every byte value against a reference in which only 0x41 to 0x5A gain 32: 'Q' (0x51)
// becomes 0x71, while '[' (0x5B), '@' (0x40) and 0xC0 come back unchanged.
TEST(KeyOrder, FoldsExactlyTheCapitalLettersOverAllBytes) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const int reference = (b >= 'A' && b <= 'Z') ? b - 'A' + 'a' : b;
    EXPECT_EQ(fold_key_byte(static_cast<uint8_t>(b)), reference);
  }
}

// Both loops start at 1 because a 0 byte ends a key, so a one-byte key of 0 would compare as
// empty. ASSERT stops at the first wrong pair rather than reporting up to 65025 failures.
TEST(KeyOrder, OneByteKeysOrderAsTheirFoldedValuesOverAllPairs) {
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) {
      const uint8_t x[] = {static_cast<uint8_t>(a)};
      const uint8_t y[] = {static_cast<uint8_t>(b)};
      const int fa = (a >= 'A' && a <= 'Z') ? a + 32 : a;
      const int fb = (b >= 'A' && b <= 'Z') ? b + 32 : b;
      ASSERT_EQ(sign(compare_keys(x, y)), sign(fa - fb)) << a << " " << b;
    }
  }
}

// In the plain order the fragment number is ignored, so "CHERRY" folds equal to the entry's key.
// In the start-of-record order, fragments -1 and 1 compare equal, while 2, -2, -3 and 7 sort after
// the sought key, as continuing pieces.
TEST(KeyOrder, StartOfRecordFormPutsContinuingFragmentsAfterTheirKey) {
  const std::string key = "cherry";
  EntryView entry;
  entry.key = bytes_of(key);
  struct Case {
    int16_t fragment;
    int plain, start;
  };
  const Case cases[] = {{-1, 0, 0}, {1, 0, 0},  {2, 0, 1},
                        {-2, 0, 1}, {-3, 0, 1}, {7, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    entry.fragment = c.fragment;
    EXPECT_EQ(compare_entry(entry, bytes_of("CHERRY"), EntryOrder::kPlain),
              c.plain);
    EXPECT_EQ(
        compare_entry(entry, bytes_of("cherry"), EntryOrder::kStartOfRecord),
        c.start);
  }
  // Against another key the fragment number does not matter.
  entry.fragment = 2;
  EXPECT_LT(compare_entry(entry, bytes_of("date"), EntryOrder::kStartOfRecord),
            0);
  EXPECT_GT(compare_entry(entry, bytes_of("apple"), EntryOrder::kStartOfRecord),
            0);
}

}  // namespace
}  // namespace recmgr::engine
