// Byte classes of the toolkit, checked over all 256 byte values against a
// plain reference written from the rules.
#include "strkit/common/byte_rules.h"

#include <gtest/gtest.h>

#include <string_view>

namespace strkit::common {
namespace {

// Reference rules: only A-Z move up by 32, only a-z move down by 32, and every other byte stays as
// it is.
unsigned RefFold(unsigned b) { return b >= 'A' && b <= 'Z' ? b + 32 : b; }
unsigned RefUpper(unsigned b) { return b >= 'a' && b <= 'z' ? b - 32 : b; }

TEST(ByteRules, FoldAndUpperChangeOnlyAsciiLettersForEveryByte) {
  // All 256 values are checked, including 80h to FFh, which must come back unchanged.
  for (unsigned b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const auto c = static_cast<unsigned char>(b);
    EXPECT_EQ(RefFold(b), fold_ascii(c));
    EXPECT_EQ(RefUpper(b), upper_ascii(c));
    EXPECT_EQ(b >= 'A' && b <= 'Z', is_upper_ascii(c));
    EXPECT_EQ(b >= 'a' && b <= 'z', is_lower_ascii(c));
  }
}

// Exactly 20h is blank, and exactly the bytes in kSeparators separate words.
TEST(ByteRules, OnlySpaceIsBlankAndOnlyListedBytesSeparateWords) {
  constexpr std::string_view kSeparators(" .,;/\t\n\r");
  for (unsigned b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const auto c = static_cast<unsigned char>(b);
    EXPECT_EQ(b == 0x20, is_blank(c));
    EXPECT_EQ(kSeparators.find(static_cast<char>(b)) != std::string_view::npos,
              is_word_separator(c));
  }
}

// All 65536 ordered pairs. ASSERT stops at the first mismatch rather than reporting thousands.
TEST(ByteRules, SameByteFoldsOnlyWhenAskedForEveryPair) {
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b) {
      const auto x = static_cast<unsigned char>(a);
      const auto y = static_cast<unsigned char>(b);
      ASSERT_EQ(a == b, same_byte(x, y, false)) << a << " " << b;
      ASSERT_EQ(RefFold(a) == RefFold(b), same_byte(x, y, true))
          << a << " " << b;
    }
  }
}

}  // namespace
}  // namespace strkit::common
