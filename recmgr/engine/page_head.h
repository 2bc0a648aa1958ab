// recmgr/engine/page_head.h - confirming that the page in the buffer may be
// built on: its first entry stands where the pages around it say. In the
// page engine.
//
// A load checks what a page says of itself (validate_page). The binary
// searches lean on more: that every page's first key lies above the keys
// of the pages before it. A first entry changed on disk in a way the load
// cannot see (a key byte, a key length, a fragment number) breaks that
// order, and then two searches for one key can end on different pages: a
// record put is not found again, a deleted one still is, or one key's
// record is given for another. So before a page is searched, stepped onto
// or answered from, its first entry is confirmed by one of:
//   - its first-key slot (the first-key file open and not stale) records
//     it: the two copies agree, which damage to one of them does not leave,
//     and nothing more is read;
//   - otherwise (no slot to ask, or one that disagrees) its key is not
//     above that of the entry after it on the page (key_follows), and it
//     follows the last entry of the nearest earlier page with entries by
//     every rule between neighbours (entry_order_fault); that page is read
//     for it. When both hold, a slot that disagreed is the damaged copy and
//     the first-key file is marked stale (as a search that finds it so
//     does); when either fails, the page is damaged and refused.
// Position 1 and a page without entries have nothing to confirm.
//
// A search leans on every first key it compares, not only on the page it
// ends on, so it compares confirmed ones only: a page it loads is confirmed
// there, and a first key the cache knows but has not seen confirmed is
// confirmed by its slot (confirm_cached_head) or else not used (the search
// goes on through the slots or the pages). The cache remembers each
// confirmation (cache_confirm_head), so each page is confirmed once while
// its first entry and the page before it stay the same: the cost is one
// slot read per page, or one read of the page before it when the first-key
// file is missing or stale (again on every search when the dataset has no
// cache).
#ifndef ORDX_RECMGR_ENGINE_PAGE_HEAD_H
#define ORDX_RECMGR_ENGINE_PAGE_HEAD_H

#include <cstdint>

#include "recmgr/files/control_block.h"

namespace recmgr::engine {

// What the caller already knows of the buffered page's first-key slot.
enum class SlotWitness {
  kUnread,     // nothing: confirm_page_head reads it when the file serves
  kAgrees,     // it was read and records the page's first entry
  kDisagrees,  // it was read and does not
};

// Confirms the buffered page's first entry (above). Returns 0; 15 when it
// is out of order, or the page before fails validate_page: 2009 is kept in
// lastError (when clear), the cursor dropped, and the page leaves the cache
// and the buffer (unless it has unwritten changes); or the code of a failed
// read (8, 14, 1014), kept in lastError (when clear), the cursor dropped.
// REQUIRES: `cb` is attached.
[[nodiscard]] int confirm_page_head(files::ControlBlock& cb,
                                    SlotWitness slot = SlotWitness::kUnread);

// Confirms the first key the cache records for `position` by the page's
// first-key slot, without loading the page: `confirmed` when the slot
// records it (the cache then remembers it). Nothing is confirmed without a
// first-key file to ask or while it is stale. Returns 0, or the code of a
// failed slot read.
// REQUIRES: `cb` is attached; `position` lies in 1..pageCount.
[[nodiscard]] int confirm_cached_head(files::ControlBlock& cb,
                                      uint16_t position, bool& confirmed);

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_PAGE_HEAD_H
