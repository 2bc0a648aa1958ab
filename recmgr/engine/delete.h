// recmgr/engine/delete.h - removing a record: every fragment stored under
// its key, on as many pages as it spans; a page left without entries is
// removed. Part of the page engine.
#ifndef ORDX_RECMGR_ENGINE_DELETE_H
#define ORDX_RECMGR_ENGINE_DELETE_H

#include <cstdint>
#include <span>

#include "recmgr/engine/remove_page.h"
#include "recmgr/files/control_block.h"

namespace recmgr::engine {

// Deletes the record stored under `key`. Once its first fragment is gone
// the record counts as deleted: keyCount is lowered and headerDirty set
// even when a later step fails. When the record's page survives, the
// cursor stands before the entry that followed the record; after a page
// removal the caller searches again before stepping. `release` says
// whether a removed page's slot may be given back (a replace keeps it for
// the record that follows). cursorBetween ends as 1.
// Returns 0, or: 3 not writable; 6 for a key that is empty, holds a 0 byte
// or is longer than keySlotSize (or 255) bytes; 13 when the first-key file
// blocks writes; 1 when the key is not stored (or the search's code); a
// code of remove_empty_page, load_page or the first-key write; the code a
// failed step to the next fragment left in lastError (14, 15, 17, ...).
// REQUIRES: `cb` is attached.
[[nodiscard]] int delete_record(files::ControlBlock& cb,
                                std::span<const uint8_t> key,
                                SlotRelease release = SlotRelease::kGiveBack);

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_DELETE_H
