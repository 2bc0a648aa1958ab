// recmgr/records/stored_record.cc - reading records by their index keys.
// Part of the record operations layer.
#include "recmgr/records/stored_record.h"

#include <algorithm>
#include <cstddef>

#include "include/ordxhost.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/cursor.h"
#include "recmgr/engine/deliver_record.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/page_format.h"
#include "recmgr/records/step_memo.h"

namespace recmgr::records {

// The handle is zeroed, so a second reset or the destructor frees nothing twice.
void RecordBlock::reset() {
  if (handle_ != 0) GlobalFree(handle_);
  handle_ = 0;
}

// Handle 0 leaves the object usable with empty data. Only a failed lock clears `usable_`.
RecordData::RecordData(uint16_t handle) {
  if (handle == 0) return;
  const auto* base = static_cast<const uint8_t*>(GlobalLock(handle));
  if (base == nullptr) {
    usable_ = false;
    return;
  }
  handle_ = handle;
  const auto image = std::span<const uint8_t>(base, GlobalSize(handle));
  // A block too short for the header stays locked and usable, but its data is empty. handle_ is
  // already set, so the destructor still unlocks it.
  if (image.size() < format::kRecordDataOffset) return;
  const std::size_t stored =
      format::load_u16(image, format::kRecordLengthOffset);
  const std::size_t room = image.size() - format::kRecordDataOffset;
  // The stored length is clamped to the bytes the block really has. For example, a length word of
  // 300 with 200 bytes of room gives 200.
  data_ = image.subspan(format::kRecordDataOffset, std::min(stored, room));
}

RecordData::~RecordData() {
  if (handle_ != 0) GlobalUnlock(handle_);
}

int find_stored_record(files::ControlBlock& cb,
                       std::span<const uint8_t> index_key, RecordBlock& block) {
  const auto entry = find_record_start(cb, index_key);
  // The engine's own lastError wins, so a failed search is told apart from a plain miss.
  if (!entry) return cb.lastError != 0 ? cb.lastError : kOrdNotFound;
  return engine::deliver_record(cb, *entry, &block.slot());
}

int find_stored_data(files::ControlBlock& cb,
                     std::span<const uint8_t> index_key,
                     std::unique_ptr<uint8_t[]>& gathered,
                     std::span<const uint8_t>& data) {
  const auto entry = find_record_start(cb, index_key);
  if (!entry) return cb.lastError != 0 ? cb.lastError : kOrdNotFound;
  // view_record is used instead of deliver_record, so no record data block is allocated.
  return engine::view_record(cb, *entry, gathered, data);
}

}  // namespace recmgr::records
