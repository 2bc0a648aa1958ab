// recmgr/engine/insert.h - storing a record: adding it, replacing the one
// stored under its key, or refusing, as the mode says; its data written as
// fragments at the insertion point, splitting pages as they fill. Part of
// the page engine.
#ifndef ORDX_RECMGR_ENGINE_INSERT_H
#define ORDX_RECMGR_ENGINE_INSERT_H

#include <cstdint>
#include <span>

#include "recmgr/engine/split.h"
#include "recmgr/files/control_block.h"

namespace recmgr::engine {

// Mode bits of insert_record (the other bits are not looked at).
inline constexpr uint16_t kModeRefuseStored = 1;   // a stored key gives 2
inline constexpr uint16_t kModeRefuseMissing = 2;  // a missing key gives 2

// Stores `data` (0 to 65,535 bytes) under `key`. Mode 0 adds or replaces,
// 1 only adds, 2 only replaces; a replace deletes the stored record first
// and leaves keyCount as it was. Before that delete it checks that the new
// record can be placed (page slots, disk space, memory for a split), so a
// replace that cannot be completed changes nothing. The cursor ends before
// the entry after the record's last fragment (cursorBetween 1).
// Returns 0, or: 3 not writable; 6 for a key that is empty, holds a 0 byte
// or is longer than keySlotSize - 3 (or 255) bytes; 7 for data above
// 65,535 bytes; 13 when the first-key file blocks writes; 2 when the mode
// refuses; 11 or 12 when a replace cannot be completed; a code of
// find_key, delete_record or insert_fragments.
// REQUIRES: `cb` is attached.
[[nodiscard]] int insert_record(files::ControlBlock& cb,
                                std::span<const uint8_t> key,
                                std::span<const uint8_t> data, uint16_t mode);

// Writes `data` under `key` at the cursor as fragments numbered from
// `first_fragment` (one entry of no data when `data` is empty), splitting
// the page when an entry does not fit; the last fragment raises keyCount.
// Sets writeBackPending for a record of several fragments. `scratch` (may
// be null) serves the splits. Returns 0, or: 105 when no data fits beside
// the key; 1014 without a cursor; 222 when a split left no room; a code of
// split_page or write_first_key_record. Fragments written before a failure
// stay.
// REQUIRES: `cb` is attached; the cursor is the key's insertion point.
[[nodiscard]] int insert_fragments(files::ControlBlock& cb,
                                   std::span<const uint8_t> key,
                                   std::span<const uint8_t> data,
                                   int16_t first_fragment,
                                   PageScratch* scratch);

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_INSERT_H
