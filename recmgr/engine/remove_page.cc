// recmgr/engine/remove_page.cc - remove_empty_page. Part of the page
// engine.
#include "recmgr/engine/remove_page.h"

#include "recmgr/codes/corruption.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/file_lengths.h"
#include "recmgr/engine/first_key_cache.h"
#include "recmgr/engine/first_key_file.h"
#include "recmgr/engine/page_buffer.h"
#include "recmgr/engine/page_slots.h"

namespace recmgr::engine {

namespace {

// The dataset's only slot stays, as a page without entries: its first-key
// slot is written when the first key changed, and the cache is dropped.
int keep_only_slot(ControlBlock& cb) {
  int rc = 0;
  if (cb.firstKeyChanged != 0) {
    rc = write_first_key_record(cb, page_image(cb), 1);
    if (rc == 0) cb.firstKeyChanged = 0;
  }
  cache_discard(cb);
  return rc;
}

// A failure while the map is unchanged: the stamp goes back, the cursor
// and the cache are dropped, and so is a buffered page without unwritten
// changes.
int give_up(ControlBlock& cb, int rc) {
  add_header_u32(cb, format::kWriteStampOffset, -1);
  cb.cursorOffset = 0;
  cache_discard(cb);
  if (cb.pageDirty == 0) cb.currentPage = 0;
  return rc;
}

// Writes the buffered page into the slot of `entry` with its first key.
int write_page_as(ControlBlock& cb, uint32_t entry) {
  cb.currentMapEntry = entry;
  cb.firstKeyChanged = 1;
  cb.pageDirty = 1;
  return write_page(cb, 0);
}

// The page at position `last` (the highest physical number) moves into
// the emptied page's slot `emptied`, so the pages in use keep physical
// numbers 1 to pageCount; the emptied page at `removed` leaves the map.
// `moved` tells whether the map changed.
int move_last_page(ControlBlock& cb, uint16_t removed, uint32_t emptied,
                   uint16_t last, bool& moved) {
  moved = false;
  if (const int rc = load_page(cb, last); rc != 0) return give_up(cb, rc);
  cache_remove(cb, last);
  cache_shift_down(cb, removed);
  cb.currentPage = static_cast<uint16_t>(last > removed ? last - 1 : last);
  const int rc = write_page_as(cb, emptied);
  if (rc != 0 && cb.pageDirty != 0) {
    // Nothing moved: the buffer is the last page as its own slot has it.
    cb.pageDirty = 0;
    cb.firstKeyChanged = 0;
    return give_up(cb, rc);
  }
  if (rc != 0) {
    // The page moved but its first key was not recorded: write it again.
    cb.pageDirty = 1;
    cb.firstKeyChanged = 1;
  }
  (void)format::store_u32(map_image(cb), format::map_bytes(last - 1u), emptied);
  cb.mapChanged = 1;
  (void)remove_map_entry(cb, removed - 1u);
  moved = true;
  return rc;
}

// The slots to give back after a removal: none with SlotRelease::kKeep or
// while pageCount is below initialPages - 1; else growthPages when more
// than that are free, or the one free slot of a dataset of one page made
// with one initial page.
uint16_t slots_to_give_back(const ControlBlock& cb, SlotRelease release) {
  if (release != SlotRelease::kGiveBack) return 0;
  if (int{page_count(cb)} < int{initial_pages(cb)} - 1) return 0;
  if (free_pages(cb) > growth_pages(cb)) return growth_pages(cb);
  if (page_count(cb) == 1 && initial_pages(cb) == 1) return 1;
  return 0;
}

// Writes the header and map after `give` slots went back, and shortens the
// files to the slots left.
int write_given_back(ControlBlock& cb, uint16_t give) {
  cb.headerDirty = 1;
  if (const int rc = write_header_and_map(cb); rc != 0) return rc;
  return give != 0 ? fit_file_lengths(cb) : 0;
}

// After the map lost the page: one page fewer in use, surplus slots given
// back (a dataset left with no page gets physical page 1 back, empty), the
// header and map written, the files shortened.
int settle_slots(ControlBlock& cb, SlotRelease release) {
  store_header_u16(cb, format::kPageCountOffset,
                   static_cast<uint16_t>(page_count(cb) - 1));
  store_header_u16(cb, format::kFreePagesOffset,
                   static_cast<uint16_t>(free_pages(cb) + 1));
  const uint16_t give = slots_to_give_back(cb, release);
  if (give != 0) {
    store_header_u32(cb, format::kMapOffsetOffset, format::kMapOffset);
    store_header_u16(cb, format::kFreePagesOffset,
                     static_cast<uint16_t>(free_pages(cb) - give));
  }
  if (page_count(cb) == 0) {
    store_header_u16(cb, format::kPageCountOffset, 1);
    store_header_u16(cb, format::kFreePagesOffset,
                     static_cast<uint16_t>(free_pages(cb) - 1));
    (void)format::store_u32(map_image(cb), 0, format::make_map_entry(1));
    cb.mapChanged = 1;
  }
  return write_given_back(cb, give);
}

}  // namespace

int release_surplus_slots(ControlBlock& cb) {
  if (int{page_count(cb)} < int{initial_pages(cb)} - 1 ||
      free_pages(cb) <= growth_pages(cb)) {
    return 0;
  }
  const auto give = static_cast<uint16_t>(free_pages(cb) - growth_pages(cb));
  store_header_u32(cb, format::kMapOffsetOffset, format::kMapOffset);
  store_header_u16(cb, format::kFreePagesOffset, growth_pages(cb));
  return write_given_back(cb, give);
}

int remove_empty_page(ControlBlock& cb, SlotRelease release, bool* wrote) {
  bool ignored = false;
  bool& written = wrote != nullptr ? *wrote : ignored;
  written = false;
  if (map_slots(cb) <= 1) {
    written = cb.firstKeyChanged != 0;
    const int rc = keep_only_slot(cb);
    written = written && rc == 0;
    return rc;
  }
  const uint16_t removed = cb.currentPage;
  const uint32_t emptied = cb.currentMapEntry;
  uint32_t physical = 0;
  if (removed == 0) return kPageMapInconsistent;
  if (const int rc = physical_page(cb, emptied, physical); rc != 0) return rc;
  const uint16_t last = position_of_physical(cb, page_count(cb));
  if (last == 0) return corruption(kPageMapInconsistent);
  add_header_u32(cb, format::kChangeCountOffset, 1);
  add_header_u32(cb, format::kWriteStampOffset, 1);
  cb.headerDirty = 1;
  // The emptied page first: until the map changes it stays a page without
  // entries in its own slot.
  if (const int rc = write_page_as(cb, emptied); rc != 0) {
    return give_up(cb, rc);
  }
  written = true;
  int result = 0;
  if (physical == page_count(cb)) {
    (void)remove_map_entry(cb, removed - 1u);
    cb.currentPage = 0;
    cache_shift_down(cb, removed);
  } else {
    bool moved = false;
    result = move_last_page(cb, removed, emptied, last, moved);
    if (!moved) return result;
  }
  cb.cursorOffset = 0;
  const int rc = settle_slots(cb, release);
  return result != 0 ? result : rc;
}

}  // namespace recmgr::engine
