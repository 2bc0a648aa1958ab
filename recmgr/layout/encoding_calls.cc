// recmgr/layout/encoding_calls.cc - the host side of ODXENCODE and
// ODXDECODE: layout and record strings in, encoded bytes out. Part of the
// layout layer.
#include "recmgr/layout/encoding_calls.h"

#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "host/host_string.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/encoded_record_format.h"
#include "recmgr/format/page_format.h"
#include "recmgr/layout/record_decoder.h"
#include "recmgr/layout/record_encoder.h"
#include "recmgr/layout/record_fields.h"

namespace recmgr::layout {

namespace {

using LayoutBuffer = std::array<char, format::kMaxCodecLayoutLength>;

// The layout argument of ODXENCODE and ODXDECODE, 1 to 255 characters,
// copied out of the host string; refused, as a create refuses it, when no
// record variable of it can be held. Returns 0 or kOrdBadFormat.
int read_layout(HSTR layout, LayoutBuffer& buffer, std::string_view& text) {
  const uint16_t length = host::host_string_length(layout);
  if (length == 0 || length > buffer.size()) return kOrdBadFormat;
  const char* chars = host::host_string_chars(layout);
  if (chars == nullptr) return kOrdBadFormat;
  std::memcpy(buffer.data(), chars, length);
  text = std::string_view(buffer.data(), length);
  return check_record_variable(text);
}

// ODXENCODE's result: the block's data assigned to the host string
// `output` (kEncodeOutputNull when there is none).
int deliver_block(uint16_t block, HSTR output) {
  if (output == 0) return kEncodeOutputNull;
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
  if (bytes == nullptr) return kOrdOutOfMemory;
  const auto image = std::span<const uint8_t>(bytes, GlobalSize(block));
  const uint16_t length = format::load_u16(image, format::kRecordLengthOffset);
  HSTR slot = output;
  const int rc = host::host_string_assign(
      &slot, bytes + format::kRecordDataOffset, length);
  GlobalUnlock(block);
  return rc == 0 ? 0 : kOrdOutOfMemory;
}

// ODXDECODE's input: a new record data block holding the host string
// `encoded`. Returns 0, kOrdBadFormat (characters cannot be had) or
// kOrdOutOfMemory.
int copy_record_string(HSTR encoded, uint16_t& block) {
  block = 0;
  const uint16_t length = host::host_string_length(encoded);
  const uint32_t size = format::kRecordDataOffset + uint32_t{length};
  const uint16_t handle = GlobalAlloc(GMEM_MOVEABLE, size);
  if (handle == 0) return kOrdOutOfMemory;
  auto* bytes = static_cast<uint8_t*>(GlobalLock(handle));
  if (bytes == nullptr) {
    GlobalFree(handle);
    return kOrdOutOfMemory;
  }
  (void)format::store_u16(std::span<uint8_t>(bytes, size),
                          format::kRecordLengthOffset, length);
  const char* chars = length > 0 ? host::host_string_chars(encoded) : nullptr;
  if (chars != nullptr) {
    std::memcpy(bytes + format::kRecordDataOffset, chars, length);
  }
  GlobalUnlock(handle);
  if (length > 0 && chars == nullptr) {
    GlobalFree(handle);
    return kOrdBadFormat;
  }
  block = handle;
  return 0;
}

}  // namespace

int encode_into_string(void* record, HSTR layout, HSTR output) {
  LayoutBuffer buffer;
  std::string_view text;
  if (const int rc = read_layout(layout, buffer, text); rc != 0) return rc;
  uint16_t block = 0;
  if (const int rc = encode_record(record, text, block); rc != 0) return rc;
  if (block == 0) return 0;
  const int rc = deliver_block(block, output);
  GlobalFree(block);
  return rc;
}

int decode_from_string(HSTR encoded, HSTR layout, void* record) {
  LayoutBuffer buffer;
  std::string_view text;
  if (const int rc = read_layout(layout, buffer, text); rc != 0) return rc;
  uint16_t block = 0;
  if (const int rc = copy_record_string(encoded, block); rc != 0) return rc;
  const int rc = decode_record(block, text, record);
  GlobalFree(block);
  return rc == kStoredRecordTruncated ? kOrdBadParameterValue : rc;
}

}  // namespace recmgr::layout
