// recmgr/format/swap_format.cc - encoding and decoding the swap record.
// Part of the format layer.
#include "recmgr/format/swap_format.h"

#include <algorithm>

#include "recmgr/format/byte_order.h"
#include "recmgr/format/checksum.h"

namespace recmgr::format {

namespace {

// The checksum covers the 20 bytes before its own field, so it can be stored into the same buffer
// it was computed from.
uint32_t checksum_of(std::span<const uint8_t> record) {
  return crc32c(record.first(kSwapChecksumOffset));
}

}  // namespace

bool encode_swap_record(const SwapRecord& record, std::span<uint8_t> out) {
  if (out.size() != kSwapRecordSize) return false;
  std::copy(std::begin(kSwapSignature), std::end(kSwapSignature),
            out.begin() + kSwapSignatureOffset);
  (void)store_u32(out, kSwapDataLengthOffset, record.dataLength);
  (void)store_u32(out, kSwapIndexLengthOffset, record.indexLength);
  (void)store_u32(out, kSwapMapLengthOffset, record.mapLength);
  // This must come after the three length stores, because the checksum is taken over the bytes
  // already written to `out`.
  return store_u32(out, kSwapChecksumOffset, checksum_of(out));
}

bool decode_swap_record(std::span<const uint8_t> in, SwapRecord& record) {
  if (in.size() != kSwapRecordSize) return false;
  // The signature is checked first, then the checksum.
  const auto signature = in.subspan(kSwapSignatureOffset, kSwapSignatureSize);
  if (!std::equal(signature.begin(), signature.end(),
                  std::begin(kSwapSignature))) {
    return false;
  }
  if (load_u32(in, kSwapChecksumOffset) != checksum_of(in)) return false;
  // The lengths are read only after both checks have passed, so a rejected record leaves `record`
  // untouched.
  record.dataLength = load_u32(in, kSwapDataLengthOffset);
  record.indexLength = load_u32(in, kSwapIndexLengthOffset);
  record.mapLength = load_u32(in, kSwapMapLengthOffset);
  return true;
}

}  // namespace recmgr::format
