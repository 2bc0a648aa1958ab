// recmgr/lifecycle/open_checks.h - what an open verifies and mends
// before it hands out a dataset: the header, the upgrade of older headers,
// the page map's place and physical page 1 against first-key slot 1. Part
// of the dataset lifecycle.
#ifndef ORDX_RECMGR_LIFECYCLE_OPEN_CHECKS_H
#define ORDX_RECMGR_LIFECYCLE_OPEN_CHECKS_H

#include <cstdint>

#include "recmgr/files/control_block.h"

namespace recmgr::lifecycle {

// The bytes of physical page 1 that the first-page check reads.
inline constexpr uint16_t kFirstPageProbeBytes = 300;

// Reads the 1068-byte header from the map file into the block, lowers the
// notesCapacity of an older header to 1012 (`upgrade` tells whether it
// did; nothing is marked dirty yet) and checks the header against the map
// file's size (check_header). Returns 0, 14 (seek or short read, or the
// size cannot be found) or 8 (check_header refused the header).
// REQUIRES: cb.mapFile is open.
[[nodiscard]] int read_checked_header(files::ControlBlock& cb, bool& upgrade);

// The mends an attached dataset gets at open: with `upgrade`, recordCount
// becomes the number of records stored (first fragments whose key carries
// the primary tag FEh, counted with the cursor); a page map read away from
// offset 1068 is moved there. Either marks the header dirty, so that the
// detach writes header and map together. Returns 0 or the cursor's code.
// REQUIRES: `cb` is attached.
[[nodiscard]] int mend_header(files::ControlBlock& cb, bool upgrade);

// Compares physical page 1 with first-key slot 1 (only when the first-key
// file is open): 1001 data seek, 1002 short read, 1003 used length outside
// 10 to pageSize, 1004 first-key seek. A page without entries (used length
// 10) passes whatever its slot holds. The first-key file is derived from
// the pages: a slot cut short, or one that does not record the page's first
// entry, marks it stale (firstKeysStale) rather than refusing the dataset,
// and the open's own write-back rewrites it. Otherwise the cursor is placed
// before the first entry (goto_first) and its lastError is the result.
// Returns 0 or one of those codes.
// REQUIRES: `cb` is attached.
[[nodiscard]] int check_first_page(files::ControlBlock& cb);

}  // namespace recmgr::lifecycle

#endif  // ORDX_RECMGR_LIFECYCLE_OPEN_CHECKS_H
