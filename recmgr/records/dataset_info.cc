// recmgr/records/dataset_info.cc - filling a host's information record from
// the header and the layout note of an attached dataset. Part of the
// record operations layer.
#include "recmgr/records/dataset_info.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "host/host_string.h"
#include "include/ordxmgr.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/notes_format.h"
#include "recmgr/layout/host_record.h"
#include "recmgr/layout/notes.h"
#include "recmgr/lifecycle/attach.h"
#include "recmgr/records/dataset_use.h"

namespace recmgr::records {

// The public header names the same offsets for host programs.
static_assert(kInfoRecordsOffset == ORD_INFO_RECORDS);
static_assert(kInfoPagesInUseOffset == ORD_INFO_PAGES_IN_USE);
static_assert(kInfoFreePagesOffset == ORD_INFO_FREE_PAGES);
static_assert(kInfoKeyLengthOffset == ORD_INFO_KEY_LENGTH);
static_assert(kInfoPageSizeOffset == ORD_INFO_PAGE_SIZE);
static_assert(kInfoReservedOffset == ORD_INFO_RESERVED);
static_assert(kInfoInitialPagesOffset == ORD_INFO_INITIAL_PAGES);
static_assert(kInfoGrowthPagesOffset == ORD_INFO_GROWTH_PAGES);
static_assert(kInfoFreeNoteBytesOffset == ORD_INFO_FREE_NOTE_BYTES);
static_assert(kInfoLayoutOffset == ORD_INFO_LAYOUT);
static_assert(kInfoSize == ORD_INFO_SIZE);
static_assert(sizeof(HSTR) == kInfoSize - kInfoLayoutOffset);

namespace {

using files::ControlBlock;

// Copies a 16-bit header field into a 16-bit record field.
void copy_u16(const ControlBlock& cb, std::size_t from, std::span<uint8_t> info,
              std::size_t to) {
  (void)format::store_u16(info, to,
                          format::load_u16(engine::header_bytes(cb), from));
}

// Every field but the key length and the layout.
void fill_numbers(const ControlBlock& cb, std::span<uint8_t> info) {
  const auto header = engine::header_bytes(cb);
  (void)format::store_u32(info, kInfoRecordsOffset,
                          format::load_u32(header, format::kRecordCountOffset));
  copy_u16(cb, format::kPageCountOffset, info, kInfoPagesInUseOffset);
  copy_u16(cb, format::kFreePagesOffset, info, kInfoFreePagesOffset);
  copy_u16(cb, format::kPageSizeOffset, info, kInfoPageSizeOffset);
  (void)format::store_u16(info, kInfoReservedOffset, 0);
  copy_u16(cb, format::kInitialPagesOffset, info, kInfoInitialPagesOffset);
  copy_u16(cb, format::kGrowthPagesOffset, info, kInfoGrowthPagesOffset);
  const int free_note_bytes =
      format::load_i16(header, format::kNotesCapacityOffset) -
      format::load_i16(header, format::kNotesUsedOffset);
  (void)format::store_i16(info, kInfoFreeNoteBytesOffset,
                          static_cast<int16_t>(free_note_bytes));
}

// The number at the start of `text`: an optional '-', then decimal digits
// (none reads as 0), held below 32768; a create writes at most 255.
int leading_number(std::string_view text) {
  constexpr int kLimit = 32767;
  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++at;
  int value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = std::min(kLimit, value * 10 + (text[at] - '0'));
  }
  return negative ? -value : value;
}

// The layout field: the string it holds takes the text, or a new string is
// made and stored there. Returns 0 or 12.
int deliver_layout(std::string_view text, std::span<uint8_t> info) {
  const auto length = static_cast<uint16_t>(text.size());
  HSTR field = format::load_u32(info, kInfoLayoutOffset);
  if (field != 0) {
    return host::host_string_assign(&field, text.data(), length) == 0
               ? 0
               : kOrdOutOfMemory;
  }
  field = host::host_string_create(text.data(), length);
  if (field == 0) return kOrdOutOfMemory;
  (void)format::store_u32(info, kInfoLayoutOffset, field);
  return 0;
}

// The key length and the layout field from the layout note, whose value
// is the create's keySlotSize, a comma and the layout.
int fill_from_layout_note(const ControlBlock& cb, std::span<uint8_t> info) {
  std::array<char, format::kNoteValueBufferSize> value{};
  std::size_t length = 0;
  if (const int rc =
          layout::read_note(cb, format::kLayoutNoteName, value, length);
      rc != 0) {
    return rc;
  }
  const std::string_view note(value.data(), length);
  if (note.empty()) return kOrdNotFound;
  const int key_length =
      std::clamp(leading_number(note) - kKeySlotOverhead, -32768, 32767);
  (void)format::store_i16(info, kInfoKeyLengthOffset,
                          static_cast<int16_t>(key_length));
  const std::size_t comma = note.find(',');
  if (comma == std::string_view::npos || comma + 1 == note.size()) {
    return kOrdBadFormat;
  }
  return deliver_layout(note.substr(comma + 1), info);
}

}  // namespace

int dataset_info(uint16_t handle, void* record) {
  std::span<uint8_t> extent;
  if (const int rc = layout::host_record_extent(record, extent); rc != 0) {
    return rc;
  }
  if (extent.size() < kInfoSize) return kRecordAddressUnusable;
  const std::span<uint8_t> info = extent.first(kInfoSize);
  DatasetCall call(handle);
  files::ControlBlock* cb = call.block();
  if (cb == nullptr) return call.attach_failure();
  fill_numbers(*cb, info);
  return call.end_write(fill_from_layout_note(*cb, info));
}

}  // namespace recmgr::records
