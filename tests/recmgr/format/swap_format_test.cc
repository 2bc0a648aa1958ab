// tests/recmgr/format/swap_format_test.cc - the swap record: what it holds
// byte by byte, and that a record cut short, longer or altered anywhere
// commits nothing.
#include "recmgr/format/swap_format.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "recmgr/format/byte_order.h"
#include "recmgr/format/checksum.h"

namespace recmgr::format {
namespace {

using Bytes = std::vector<uint8_t>;

// EXPECT rather than ASSERT, since an ASSERT cannot be used in a function that returns a value.
Bytes encoded(const SwapRecord& record) {
  Bytes bytes(kSwapRecordSize);
  EXPECT_TRUE(encode_swap_record(record, bytes));
  return bytes;
}

TEST(SwapFormat, HoldsTheSignatureTheLengthsAndTheirChecksum) {
  const SwapRecord record{0x01020304, 5, 0xFFFFFFFF};
  const Bytes bytes = encoded(record);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8),
            (Bytes{'O', 'R', 'D', 'X', 'S', 'W', 'P', 0}));
  EXPECT_EQ(load_u32(bytes, 8), 0x01020304u);
  EXPECT_EQ(load_u32(bytes, 12), 5u);
  EXPECT_EQ(load_u32(bytes, 16), 0xFFFFFFFFu);
  // The record is an 8-byte signature, the three values at offsets 8, 12 and 16, and at 20 the
  // CRC-32C of the 20 bytes before it.
  EXPECT_EQ(load_u32(bytes, 20),
            crc32c(std::span<const uint8_t>(bytes).first(20)));
  SwapRecord back;
  ASSERT_TRUE(decode_swap_record(bytes, back));
  EXPECT_EQ(back, record);

  // A buffer one byte short is refused before anything is written, so it stays all zero.
  std::array<uint8_t, kSwapRecordSize - 1> short_buffer{};
  EXPECT_FALSE(encode_swap_record(record, short_buffer));
  EXPECT_EQ(short_buffer, decltype(short_buffer){}) << "nothing written";
}

TEST(SwapFormat, ARecordCutAlteredOrLongerCommitsNothing) {
  const SwapRecord record{2048, 259, 1072};
  const Bytes whole = encoded(record);
  const SwapRecord untouched{7, 7, 7};
  // For each n the first n bytes are refused, and so is the whole record with any single bit of
  // byte n flipped, signature and checksum included; out keeps its old values either way.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    SwapRecord out = untouched;
    EXPECT_FALSE(
        decode_swap_record(Bytes(whole.begin(), whole.begin() + n), out));
    EXPECT_EQ(out, untouched);
    for (int bit = 0; bit < 8; ++bit) {
      Bytes altered = whole;
      altered[n] ^= static_cast<uint8_t>(1 << bit);
      EXPECT_FALSE(decode_swap_record(altered, out));
      EXPECT_EQ(out, untouched);
    }
  }
  // One extra byte past the record is refused as well.
  Bytes longer = whole;
  longer.push_back(0);
  SwapRecord out = untouched;
  EXPECT_FALSE(decode_swap_record(longer, out));
  EXPECT_EQ(out, untouched);
}

}  // namespace
}  // namespace recmgr::format
