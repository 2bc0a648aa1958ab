// recmgr/engine/split.h - splitting the page in the buffer at the cursor:
// the entries from the cursor on move to a new page placed right after it
// in key order. Part of the page engine.
//
// The split point is the insertion point, not the middle of the page, so
// keys added in ascending order fill each page to the brim. Which page
// keeps the cursor:
//
//   cursor in the first half    the current page stays current, the cursor
//   ((P - 10) / 2 and below)    at its new terminator; the new page holds
//                               the moved entries
//   cursor in the second half   the new page becomes current, the cursor at
//                               its offset 4, before the moved entries
//
// unless the page so chosen cannot take the entry about to be written and
// the other one can; then the other one keeps the cursor.
//
// Order of the writes: the new page (and its first-key slot) into its free
// slot, then the header and page map, then (second half) the shortened
// page. Until the map is written nothing refers to the new slot, so a
// failure before it leaves the dataset as it was.
#ifndef ORDX_RECMGR_ENGINE_SPLIT_H
#define ORDX_RECMGR_ENGINE_SPLIT_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "recmgr/files/control_block.h"

namespace recmgr::engine {

// A page image in a moveable global block, freed with the object.
class PageScratch {
 public:
  PageScratch() = default;
  ~PageScratch();
  PageScratch(const PageScratch&) = delete;
  PageScratch& operator=(const PageScratch&) = delete;

  // Allocates and locks `size` zero bytes. Returns 0, or 12.
  [[nodiscard]] int make(std::size_t size);
  bool ready() const { return !bytes_.empty(); }
  std::span<uint8_t> bytes() const { return bytes_; }

 private:
  uint16_t handle_ = 0;
  std::span<uint8_t> bytes_;
};

// Splits the current page at the cursor (see above), growing the page
// slots first when none is free. `entry_length` is the length of the entry
// the caller is about to write at the cursor (0 when none). `scratch`, when
// given and ready, serves as the new page's image; otherwise one is
// allocated before anything changes. Returns 0, or: 111 without a cursor or
// with one beyond the page's terminator; 1014 without a page; 12 when
// memory is missing; 11 when no slot can be added (limit or disk space);
// 14 when a write fails; a write_first_key_record or write_page code.
// A failure before the page map is written leaves the map, the buffer and
// the cursor as they were; one after it drops the cursor and the first-key
// cache (the buffer keeps its page, whose position is still right).
// REQUIRES: `cb` is attached.
[[nodiscard]] int split_page(files::ControlBlock& cb, std::size_t entry_length,
                             PageScratch* scratch);

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_SPLIT_H
