// recmgr/engine/page_slots.h - page slots of a dataset: growing the files by
// growthPages slots when a split finds no free one, checking beforehand that
// the slots can be had, and writing the header with the page map. Part of
// the page engine.
//
// A dataset holds pageCount + freePages slots, never more than 16,379, so the
// page map stays below 65,520 bytes. Growing adds growthPages slots at once:
// zero map entries in memory, zero first-key slots at the end of the
// first-key file; the data file grows when a page is first written into a
// new slot.
#ifndef ORDX_RECMGR_ENGINE_PAGE_SLOTS_H
#define ORDX_RECMGR_ENGINE_PAGE_SLOTS_H

#include <cstdint>

#include "recmgr/files/control_block.h"

namespace recmgr::engine {

// The slot count a growth must stay below.
inline constexpr uint32_t kSlotLimit = 16380;
// Page sizes of disk space kept free besides the growth itself.
inline constexpr uint32_t kSpareSpacePages = 5;
// Bytes of the page map entry each new slot adds to the map file.
inline constexpr uint32_t kMapEntryBytes = 4;

// Both refusals for want of room below give 11 and leave what ran out in
// savedDosError: codes::kDetailDatasetFull when the slots would reach
// kSlotLimit, codes::kDetailDiskFull when the disk lacks the space.

// Checks that `new_pages` more pages can be placed, growing as often as
// needed: every growth keeps below kSlotLimit slots, and the disk holding
// the data file has (pageSize + keySlotSize + 4) x growthPages bytes for
// every growth plus 5 x pageSize. Changes nothing but savedDosError on a
// refusal. Returns 0 and the slot count the dataset then has in `slots`,
// or 11 when a slot or the space is missing.
// REQUIRES: `cb` is attached.
[[nodiscard]] int check_room_for_pages(files::ControlBlock& cb,
                                       uint32_t new_pages, uint32_t& slots);

// Makes the page map block hold at least `slots` entries (new bytes zero),
// keeping its contents; the map in use is unchanged. Returns 0, or 12 when
// the block cannot be enlarged or locked again (the image pointer is then
// null and nothing else changed).
// REQUIRES: `cb` is attached.
[[nodiscard]] int reserve_page_map(files::ControlBlock& cb, uint32_t slots);

// Adds growthPages free slots: checks the slot limit and the disk space
// (11), enlarges the page map (12), appends zero slots to the first-key file
// when it is open (14), then sets freePages to growthPages, mapOffset to
// 1068 and headerDirty. Nothing in the header changes on a failure.
// REQUIRES: `cb` is attached; freePages is 0.
[[nodiscard]] int grow_page_slots(files::ControlBlock& cb);

// Moves the map entries from `index` (0-based) on up by one, dropping the
// last entry (a free slot, 0), and puts `entry` at `index`. Returns false
// and changes nothing when `index` lies outside the map.
[[nodiscard]] bool insert_map_entry(files::ControlBlock& cb, uint32_t index,
                                    uint32_t entry);

// Removes the map entry at `index`, moving the entries after it down by one;
// the last entry becomes 0. Returns false and changes nothing when `index`
// lies outside the map.
[[nodiscard]] bool remove_map_entry(files::ControlBlock& cb, uint32_t index);

// The position (1-based) whose map entry names physical page `page` (the
// flag byte not looked at), or 0 when none of the pages in use does.
uint16_t position_of_physical(files::ControlBlock& cb, uint32_t page);

// Writes the header copy and, when mapChanged is set or the map file's
// length is not that of the header and the pageCount + freePages entries,
// the page map after it; clears headerDirty and mapChanged. Returns 0, or 14
// (both stay set).
// REQUIRES: `cb` is attached.
[[nodiscard]] int write_header_and_map(files::ControlBlock& cb);

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_PAGE_SLOTS_H
