// recmgr/engine/locate_page.h - finding and loading the page that must hold
// a key: a binary search over page positions through the first-key file,
// or through the pages themselves when there is none. Part of the page
// engine.
#ifndef ORDX_RECMGR_ENGINE_LOCATE_PAGE_H
#define ORDX_RECMGR_ENGINE_LOCATE_PAGE_H

#include <cstdint>
#include <span>

#include "recmgr/files/control_block.h"

namespace recmgr::engine {

// Loads the last page whose first key is not greater than `key` (in the
// start-of-record order, so a page that begins inside a record counts as
// greater than that record's key), or position 1 when every first key is
// greater. The first-key cache narrows the range first. A page without
// entries compares as the nearest earlier page with entries, and the
// search never ends on one that has such a page before it. A first-key slot
// whose key was cut to fit and could decide either way is settled by
// loading its page. Returns 0, or the code of a failed read (14), map
// entry (1014) or load (load_page).
// REQUIRES: `cb` is attached; `key` is 1 to 255 bytes.
[[nodiscard]] int locate_page(files::ControlBlock& cb,
                              std::span<const uint8_t> key);

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_LOCATE_PAGE_H
