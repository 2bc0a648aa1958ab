// recmgr/engine/insert.cc - insert_record and insert_fragments. Part of the
// page engine.
#include "recmgr/engine/insert.h"

#include <algorithm>

#include "recmgr/codes/corruption.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/cursor.h"
#include "recmgr/engine/delete.h"
#include "recmgr/engine/first_key_cache.h"
#include "recmgr/engine/first_key_file.h"
#include "recmgr/engine/key_rules.h"
#include "recmgr/engine/page.h"
#include "recmgr/engine/page_buffer.h"
#include "recmgr/engine/page_slots.h"

namespace recmgr::engine {

namespace {

// The largest record data length (a 16-bit count).
constexpr std::size_t kMaxRecordData = 0xFFFF;

// Records the buffered page's first entry in its first-key slot and the
// cache. On a failed write firstKeyChanged stays set, so the page's next
// write tries again.
int record_first_key(ControlBlock& cb) {
  const auto page = page_image(cb);
  uint32_t physical = 0;
  int rc = physical_page(cb, cb.currentMapEntry, physical);
  if (rc == 0) rc = write_first_key_record(cb, page, physical);
  cache_put(cb, cb.currentPage, first_entry(page), 0);
  if (rc == 0) cb.firstKeyChanged = 0;
  return rc;
}

// Writes one fragment at the cursor: splits the page when the entry does
// not fit, writes the entry into a gap at the cursor (a record's last
// fragment raises keyCount), moves the cursor past it, and records the
// page's first key when the entry became the first.
int place_fragment(ControlBlock& cb, std::span<const uint8_t> key,
                   std::span<const uint8_t> data, int16_t fragment,
                   PageScratch* scratch) {
  const std::size_t length =
      format::kEntryHeaderSize + key.size() + data.size();
  if (used_length(page_image(cb)) + length > page_size(cb)) {
    if (const int rc = split_page(cb, length, scratch); rc != 0) return rc;
    if (used_length(page_image(cb)) + length > page_size(cb)) {
      return kEntryDoesNotFit;
    }
  }
  if (cb.cursorOffset == 0) return kPageMapInconsistent;
  const auto page = page_image(cb);
  const std::size_t used = used_length(page);
  if (!open_gap(page, cb.cursorOffset, length)) {
    return corruption(kPageMapInconsistent);
  }
  note_page_shift(cb, cb.cursorOffset, cb.cursorOffset + length,
                  used - cb.cursorOffset);
  if (cb.cursorOffset == format::kFirstEntryOffset) cb.firstKeyChanged = 1;
  (void)put_entry(page, cb.cursorOffset, fragment, key, data);
  if (ends_record(fragment)) {
    add_header_u32(cb, format::kKeyCountOffset, 1);
    cb.headerDirty = 1;
  }
  cb.cursorOffset = static_cast<uint16_t>(cb.cursorOffset + length);
  cb.pageDirty = 1;
  return cb.firstKeyChanged != 0 ? record_first_key(cb) : 0;
}

// The fragments a record of `length` bytes needs under a key of
// `key_length` bytes (at least 1); 0 when no data fits beside the key.
uint32_t fragments_for(const ControlBlock& cb, std::size_t key_length,
                       std::size_t length) {
  const std::size_t most = max_fragment_data(page_size(cb), key_length);
  if (most == 0) return 0;
  return static_cast<uint32_t>(
      std::max<std::size_t>(1, (length + most - 1) / most));
}

// Before a replace deletes anything: every fragment may need a split, so
// that many page slots, the disk space to grow to them, the page map and
// the split's page image must all be had.
int prepare_replace(ControlBlock& cb, std::size_t key_length,
                    std::size_t length, PageScratch& scratch) {
  const uint32_t fragments = fragments_for(cb, key_length, length);
  if (fragments == 0) return kKeyLeavesNoRoom;
  uint32_t slots = 0;
  if (const int rc = check_room_for_pages(cb, fragments, slots); rc != 0) {
    return rc;
  }
  if (const int rc = reserve_page_map(cb, slots); rc != 0) return rc;
  return scratch.make(page_size(cb));
}

// A replace's delete: the stored record goes, its page slots kept for the
// new one; the key is searched again, so the cursor ends at its insertion
// point.
int delete_then_find(ControlBlock& cb, std::span<const uint8_t> key) {
  if (const int rc = delete_record(cb, key, SlotRelease::kKeep); rc != 0) {
    return rc;
  }
  (void)find_key(cb, key);
  return cb.lastError;
}

}  // namespace

int insert_record(ControlBlock& cb, std::span<const uint8_t> key,
                  std::span<const uint8_t> data, uint16_t mode) {
  if (cb.writable == 0) return kOrdAccessDenied;
  if (const int rc = check_key(key, longest_stored_key(cb)); rc != 0) {
    return rc;
  }
  if (data.size() > kMaxRecordData) return kOrdBadParameterValue;
  if (const int rc = first_key_file_blocks_writes(cb); rc != 0) return rc;
  PageScratch scratch;
  const bool stored = find_key(cb, key).has_value();
  if (stored) {
    if ((mode & kModeRefuseStored) != 0) return kOrdUpdateViolation;
    if (const int rc = prepare_replace(cb, key.size(), data.size(), scratch);
        rc != 0) {
      return rc;
    }
  } else {
    if (cb.lastError != 0) return cb.lastError;
    if ((mode & kModeRefuseMissing) != 0) return kOrdUpdateViolation;
  }
  int rc = stored ? delete_then_find(cb, key) : 0;
  if (rc == 0)
    rc = insert_fragments(cb, key, data, format::kFirstFragment, &scratch);
  cb.cursorBetween = 1;
  if (stored) {
    // The slots of pages the delete removed were kept for the new record.
    if (const int released = release_surplus_slots(cb); rc == 0) {
      rc = released;
    }
  }
  return rc;
}

int insert_fragments(ControlBlock& cb, std::span<const uint8_t> key,
                     std::span<const uint8_t> data, int16_t first_fragment,
                     PageScratch* scratch) {
  const std::size_t most = max_fragment_data(page_size(cb), key.size());
  if (most == 0) return kKeyLeavesNoRoom;
  int16_t number = first_fragment;
  bool written = false;
  int rc = 0;
  while (rc == 0 && (!data.empty() || !written)) {
    const std::size_t n = std::min(data.size(), most);
    if (data.size() > most) cb.writeBackPending = 1;
    const bool last = n == data.size();
    rc = place_fragment(cb, key, data.first(n), fragment_number(number, last),
                        scratch);
    data = data.subspan(n);
    ++number;
    written = true;
  }
  return rc;
}

}  // namespace recmgr::engine
