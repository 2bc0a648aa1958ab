// recmgr/engine/remove_page.h - taking a page without entries out of the
// page map. Pages in use stay on physical numbers 1 to pageCount: the page
// with the highest number moves into the freed slot. Surplus slots are
// given back by shortening the data, first-key and map files. Part of the
// page engine.
//
// Order of the writes: the emptied page (an empty image and an all-zero
// first-key slot), then, when it was not the last physical page, the last
// physical page into its slot, then the header and page map, then the file
// lengths. Until the map is written the emptied page stays in the map as a
// page without entries, which searches pass over, so a failure before it
// leaves a sound dataset.
#ifndef ORDX_RECMGR_ENGINE_REMOVE_PAGE_H
#define ORDX_RECMGR_ENGINE_REMOVE_PAGE_H

#include "recmgr/files/control_block.h"

namespace recmgr::engine {

// Whether a page removal may give surplus slots back.
enum class SlotRelease {
  kGiveBack,  // as many as the rules below allow
  kKeep,      // none: a record is about to be stored in their place
};

// Removes the page in the buffer, which holds no entries. A dataset's only
// slot stays (its first-key slot is zeroed, the cache dropped). Otherwise
// changeCount and writeStamp go up, the map loses the page, pageCount goes
// down and freePages up; then, when pageCount >= initialPages - 1, either
// growthPages slots are given back (when more than that are free) or the
// one free slot of a dataset of one page made with one initial page. A
// dataset left with no page gets physical page 1 back, empty. The header
// and map are written. Afterwards the buffer holds the moved page at its
// new position, or no page; the cursor is dropped.
// Returns 0, or: 1014 when no map entry names the highest physical page;
// 14 when a write fails; a code of load_page, write_page or fit_file_lengths.
// A failure before the map changes takes writeStamp back, drops the cursor
// and the first-key cache, and leaves the map as it was (the emptied page,
// still unwritten, stays in the buffer). `wrote`, when given, tells whether
// any write reached the files.
// REQUIRES: `cb` is attached and the current page has no entries.
[[nodiscard]] int remove_empty_page(files::ControlBlock& cb,
                                    SlotRelease release, bool* wrote = nullptr);

// Gives back the free slots beyond growthPages (when pageCount >=
// initialPages - 1), writing the header and map and shortening the files:
// a replace removes pages with SlotRelease::kKeep and calls this once its
// record is stored. Returns 0 (also when there is nothing to give back),
// 14, or the fit_file_lengths code.
// REQUIRES: `cb` is attached.
[[nodiscard]] int release_surplus_slots(files::ControlBlock& cb);

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_REMOVE_PAGE_H
