// tests/recmgr/format/byte_order_test.cc - little-endian loads and stores
// and their bounds.
#include "recmgr/format/byte_order.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace recmgr::format {
namespace {

// 0x04030201 stored at offset 1 puts its low byte first, at byte 1; -2 as a 16-bit value is FE FF.
TEST(ByteOrder, StoresLittleEndianAtAnyAlignment) {
  std::array<uint8_t, 9> bytes{};
  ASSERT_TRUE(store_u32(bytes, 1, 0x04030201));
  ASSERT_TRUE(store_u16(bytes, 5, 0x0605));
  ASSERT_TRUE(store_i16(bytes, 7, -2));
  EXPECT_EQ(bytes, (std::array<uint8_t, 9>{0, 1, 2, 3, 4, 5, 6, 0xFE, 0xFF}));
  EXPECT_EQ(load_u32(bytes, 1), 0x04030201u);
  EXPECT_EQ(load_u16(bytes, 5), 0x0605);
  EXPECT_EQ(load_i16(bytes, 7), -2);
  EXPECT_EQ(load_u16(bytes, 7), 0xFFFE);
  // Loads need no alignment either: the four bytes at 0 are 00 01 02 03, giving 0x03020100.
  EXPECT_EQ(load_u32(bytes, 0), 0x03020100u);
  ASSERT_TRUE(store_i32(bytes, 0, -1));
  EXPECT_EQ(load_i32(bytes, 0), -1);
  EXPECT_EQ(load_u32(bytes, 0), 0xFFFFFFFFu);
}

// The 0xAA fill at bytes 0, 9 and 10 shows that the store touches exactly 8 bytes.
TEST(ByteOrder, EightByteFieldsKeepEveryBitAndTheirBounds) {
  std::array<uint8_t, 11> bytes{};
  bytes.fill(0xAA);
  ASSERT_TRUE(store_u64(bytes, 1, 0x0807060504030201ULL));
  EXPECT_EQ(bytes, (std::array<uint8_t, 11>{0xAA, 1, 2, 3, 4, 5, 6, 7, 8, 0xAA,
                                            0xAA}));
  EXPECT_EQ(load_u64(bytes, 1), 0x0807060504030201ULL);
  // The store at 3 covers bytes 3..10 and leaves byte 2 as written before.
  ASSERT_TRUE(store_u64(bytes, 3, 0xFFFFFFFFFFFFFFFEULL));
  EXPECT_EQ(load_u64(bytes, 3), 0xFFFFFFFFFFFFFFFEULL);
  EXPECT_EQ(bytes[2], 2);
  // One byte short: nothing is written, and the load gives 0.
  EXPECT_FALSE(store_u64(bytes, 4, 0));
  EXPECT_EQ(load_u64(bytes, 3), 0xFFFFFFFFFFFFFFFEULL);
  EXPECT_EQ(load_u64(bytes, 4), 0u);
  // An offset near SIZE_MAX would wrap when 8 is added; it is refused rather than treated as in
  // range.
  EXPECT_FALSE(store_u64(bytes, SIZE_MAX - 3, 0));
  EXPECT_EQ(load_u64(bytes, SIZE_MAX - 3), 0u);
}

// Each case refills the buffer and checks the four guard bytes, so any write outside the span
// shows.
TEST(ByteOrder, FieldsOutsideTheSpanAreNeitherReadNorWritten) {
  std::vector<uint8_t> buffer(8, 0xAA);
  // The span covers bytes 2 to 5 of the buffer; the rest is a guard.
  const std::span<uint8_t> bytes(buffer.data() + 2, 4);
  struct Case {
    std::size_t offset;
    std::size_t width;
    bool fits;
  };
  // A field fits only if offset + width is at most 4: 2+2 fits, 3+2 does not, 4+1 does not; the
  // SIZE_MAX offsets would overflow.
  const Case cases[] = {{0, 4, true},         {1, 4, false},
                        {2, 2, true},         {3, 2, false},
                        {4, 2, false},        {4, 1, false},
                        {SIZE_MAX, 2, false}, {SIZE_MAX - 1, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.width));
    std::fill(buffer.begin(), buffer.end(), 0xAA);
    // There is no one-byte store, so width 1 checks only the bounds test fits().
    if (c.width == 1) {
      EXPECT_EQ(fits(bytes.size(), c.offset, 1), c.fits);
      continue;
    }
    const bool stored = c.width == 2 ? store_u16(bytes, c.offset, 0x1234)
                                     : store_u32(bytes, c.offset, 0x12345678);
    EXPECT_EQ(stored, c.fits);
    EXPECT_EQ(buffer[0], 0xAA);
    EXPECT_EQ(buffer[1], 0xAA);
    EXPECT_EQ(buffer[6], 0xAA);
    EXPECT_EQ(buffer[7], 0xAA);
    const uint32_t loaded =
        c.width == 2 ? load_u16(bytes, c.offset) : load_u32(bytes, c.offset);
    // A load that does not fit returns 0 rather than reading outside the span.
    EXPECT_EQ(loaded, c.fits ? (c.width == 2 ? 0x1234u : 0x12345678u) : 0u);
  }
  // An empty span has no room for any field, so the load gives 0.
  EXPECT_EQ(load_u16(std::span<const uint8_t>(), 0), 0);
}

}  // namespace
}  // namespace recmgr::format
