// recmgr/engine/locate_page.h - finding and loading the page that must hold
// a key: a binary search over page positions through the first-key cache,
// the first-key file, or the pages themselves. Part of the page engine.
#ifndef ORDX_RECMGR_ENGINE_LOCATE_PAGE_H
#define ORDX_RECMGR_ENGINE_LOCATE_PAGE_H

#include <cstdint>
#include <span>

#include "recmgr/files/control_block.h"

namespace recmgr::engine {

// How locate_page found its page.
enum class Located {
  kByPages,  // searching the pages themselves
  kBySlots,  // led by the first-key file
  kByCache,  // the first-key cache knew every page the search compared
};

// Loads the last page whose first key is not greater than `key` (in the
// start-of-record order, so a page that begins inside a record counts as
// greater than that record's key), or position 1 when every first key is
// greater. The first-key cache (derived from the pages) answers first:
// when it knows every page the binary search compares, with first keys
// confirmed (page_head.h; a cached one is confirmed by its slot the first
// time), it names the page and only that page is loaded; otherwise it
// narrows the range to what its known pages show. A page without
// entries compares as the nearest earlier page with entries, and the
// search never ends on one that has such a page before it. A first-key slot
// whose key was cut to fit and could decide either way is settled by
// loading its page.
//
// The first-key file is derived from the pages, so the page it leads to is
// confirmed: its own slot must record its first entry, and that entry must
// not be greater than the key. When either fails the file is stale
// (firstKeysStale set): the search is made again through the pages, and so
// is every later one until the next write rewrites the slots. Every page
// the search loads and compares, and the page it ends on, is confirmed
// (confirm_page_head). `how` says which search found the page. Returns 0,
// or the code of a failed read (14), map entry (1014), load (load_page) or
// confirmation (15 with 2009 kept in lastError).
// REQUIRES: `cb` is attached; `key` is 1 to 255 bytes.
[[nodiscard]] int locate_page(files::ControlBlock& cb,
                              std::span<const uint8_t> key, Located& how);

// The other half of the confirmation, for a key the first-key file led to a
// page that holds only smaller keys: `misled` is set (and firstKeysStale)
// when the next page with entries begins with a key not greater than
// `key`, so that the key belongs further on. Reads that page without
// disturbing the buffer. Returns 0, or the code of a failed read.
// REQUIRES: `cb` is attached with a page loaded.
[[nodiscard]] int confirm_page_end(files::ControlBlock& cb,
                                   std::span<const uint8_t> key, bool& misled);

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_LOCATE_PAGE_H
