// tests/recmgr/format/first_key_format_test.cc - first-key slots: golden
// bytes, cutting of long keys, and slots too small to use.
#include "recmgr/format/first_key_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recmgr::format {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the text's bytes without a terminating NUL; embedded NULs are kept.
Bytes bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Layout: the fragment as 2 little-endian bytes (-1 becomes FF FF), the key, a NUL, then zeros to
// the end; the 0xEE fill shows every byte is written.
TEST(FirstKeyFormat, SlotHoldsFragmentKeyNulAndZeroFill) {
  Bytes slot(10, 0xEE);
  ASSERT_TRUE(encode_first_key_slot(slot, -1, bytes_of("abc")));
  EXPECT_EQ(slot, (Bytes{0xFF, 0xFF, 'a', 'b', 'c', 0, 0, 0, 0, 0}));

  FirstKeySlot back;
  ASSERT_TRUE(decode_first_key_slot(slot, back));
  EXPECT_EQ(back.fragment, -1);
  EXPECT_EQ(Bytes(back.key.begin(), back.key.end()), bytes_of("abc"));
}

TEST(FirstKeyFormat, LongKeysAreCutToSlotSizeLessThree) {
  struct Case {
    std::size_t slot_size;
    std::string key;
    std::string kept;
  };
  // A slot keeps at most size - 3 key bytes (2 for the fragment, 1 for the NUL): size 4 keeps 1
  // byte, 7 keeps 4, and 258 keeps 255; a key ends at its first NUL, so "ab\0cd" keeps "ab".
  const Case cases[] = {
      {4, "abc", "a"},
      {7, "abcd", "abcd"},
      {7, "abcde", "abcd"},
      {258, std::string(300, 'k'), std::string(255, 'k')},
      {8, std::string("ab\0cd", 5), "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot_size);
    Bytes slot(c.slot_size, 0xEE);
    ASSERT_TRUE(encode_first_key_slot(slot, 0x0102, bytes_of(c.key)));
    EXPECT_EQ(slot[0], 0x02);
    EXPECT_EQ(slot[1], 0x01);
    EXPECT_EQ(Bytes(slot.begin() + 2, slot.begin() + 2 + c.kept.size()),
              bytes_of(c.kept));
    // Every byte after the kept key, the NUL included, is zero.
    for (std::size_t i = 2 + c.kept.size(); i < slot.size(); ++i) {
      EXPECT_EQ(slot[i], 0) << "byte " << i;
    }
    FirstKeySlot back;
    ASSERT_TRUE(decode_first_key_slot(slot, back));
    EXPECT_EQ(Bytes(back.key.begin(), back.key.end()), bytes_of(c.kept));
  }
}

TEST(FirstKeyFormat, DecodeNeverRunsPastTheSlot) {
  // With no NUL in the slot, decoding stops at size - 3, here 3 bytes, instead of reading past it.
  Bytes slot(6, 'z');  // no NUL anywhere: a damaged slot
  FirstKeySlot back;
  ASSERT_TRUE(decode_first_key_slot(slot, back));
  EXPECT_EQ(back.key.size(), 3u);
}

// A 3-byte slot has no room for a fragment, one key byte and a NUL, so both calls refuse and leave
// slot and output untouched.
TEST(FirstKeyFormat, SlotsBelowFourBytesAreRefused) {
  Bytes slot(3, 0xEE);
  EXPECT_FALSE(encode_first_key_slot(slot, 1, bytes_of("a")));
  EXPECT_EQ(slot, Bytes(3, 0xEE));
  FirstKeySlot back{7, {}};
  EXPECT_FALSE(decode_first_key_slot(slot, back));
  EXPECT_EQ(back.fragment, 7);
}

}  // namespace
}  // namespace recmgr::format
