// tests/recmgr/engine/entry_order_test.cc - the order of keys and of entries
// against a key sought.
#include "recmgr/engine/entry_order.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace recmgr::engine {
namespace {

// Views the string's own bytes without copying, so the span lives only as long as the string;
// size() sets the length, which keeps embedded 0 bytes.
std::span<const uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Reduces any comparison result to -1, 0 or 1, so the tests hold whatever magnitude compare_keys
// returns.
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(sign(compare_keys(bytes_of(c.a), bytes_of(c.b))), c.expected);
    // Swapping the operands must flip the sign; for the equal cases -0 is 0, so both directions
    // must report equality.
    EXPECT_EQ(sign(compare_keys(bytes_of(c.b), bytes_of(c.a))), -c.expected);
  }
}

TEST(KeyOrder, FoldsExactlyTheCapitalLettersOverAllBytes) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    // Only 0x41 to 0x5A change, each by 0x20: 'Q' (0x51) becomes 'q' (0x71), while '@', '[' and
    // 0xC0 stay as they are.
    const int reference = (b >= 'A' && b <= 'Z') ? b - 'A' + 'a' : b;
    EXPECT_EQ(fold_key_byte(static_cast<uint8_t>(b)), reference);
  }
}

TEST(KeyOrder, OneByteKeysOrderAsTheirFoldedValuesOverAllPairs) {
  // Starts at 1 because a 0 byte ends a key, so {0} would be an empty key rather than a one-byte
  // one.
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

// Keys of up to 40 bytes over a small alphabet, so that long common
// prefixes, case differences and 0 bytes fall at every offset, against the
// byte-by-byte definition: fold, a key ends at its span or its first 0.
TEST(KeyOrder, LongKeysOrderAsTheByteByByteDefinition) {
  const auto reference = [](const std::string& a, const std::string& b) {
    // Reads past a string's end as 0 and stops at the first differing folded byte or at a shared
    // 0, so "ab" against "ab\x01" differs at index 2 (0 against 1) and gives -1.
    for (std::size_t i = 0;; ++i) {
      const auto x =
          fold_key_byte(i < a.size() ? static_cast<uint8_t>(a[i]) : uint8_t{0});
      const auto y =
          fold_key_byte(i < b.size() ? static_cast<uint8_t>(b[i]) : uint8_t{0});
      if (x != y) return x < y ? -1 : 1;
      if (x == 0) return 0;
    }
  };
  // The explicit length 6 keeps the 0 byte in the alphabet, so keys get terminators and a byte
  // above 0x7F at random offsets.
  const std::string alphabet("aAbB\0\xF0", 6);
  std::mt19937 random(7);
  const auto make_key = [&](const std::string& prefix) {
    std::string key = prefix;
    const auto extra =
        std::uniform_int_distribution<std::size_t>(0, 12)(random);
    for (std::size_t i = 0; i < extra; ++i) {
      key += alphabet[std::uniform_int_distribution<std::size_t>(
          0, alphabet.size() - 1)(random)];
    }
    return key;
  };
  for (int round = 0; round < 20000; ++round) {
    // A run of 0 to 28 'k' bytes plus up to 12 random ones is shared by both keys, and each key
    // then adds up to 12 of its own, so they can differ only after a long common prefix.
    const std::string shared = make_key(std::string(
        std::uniform_int_distribution<std::size_t>(0, 28)(random), 'k'));
    const std::string a = make_key(shared);
    const std::string b = make_key(shared);
    ASSERT_EQ(sign(compare_keys(bytes_of(a), bytes_of(b))), reference(a, b))
        << round;
  }
}

TEST(KeyOrder, StartOfRecordFormPutsContinuingFragmentsAfterTheirKey) {
  const std::string key = "cherry";
  EntryView entry;
  entry.key = bytes_of(key);
  struct Case {
    int16_t fragment;
    int plain, start;
  };
  // Fragments -1 and 1 start a record and compare equal to their own key, while every other number
  // continues one and sorts after it under kStartOfRecord; kPlain ignores the fragment and folds
  // "CHERRY" to equal.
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
  // Against a different key the key order alone decides, even for a continuing fragment.
  EXPECT_LT(compare_entry(entry, bytes_of("date"), EntryOrder::kStartOfRecord),
            0);
  EXPECT_GT(compare_entry(entry, bytes_of("apple"), EntryOrder::kStartOfRecord),
            0);
}

}  // namespace
}  // namespace recmgr::engine
