// recmgr/lifecycle/call_undo.h - taking back what a failed call changed:
// its file changes in the pager, and the control block's header, page
// map, first-key cache, page buffer and cursor as the call found them.
// Part of the dataset lifecycle.
#ifndef ORDX_RECMGR_LIFECYCLE_CALL_UNDO_H
#define ORDX_RECMGR_LIFECYCLE_CALL_UNDO_H

#include <cstdint>

#include "recmgr/files/control_block.h"

namespace recmgr::lifecycle {

// Whether the call in progress on the attached `cb` changed anything that
// a detach would keep: a file through the pager, the buffered page, or the
// header and page map.
bool call_left_changes(const files::ControlBlock& cb);

// Undoes the call in progress on the attached `cb`: the pager drops its
// changes; the header and page map are read again from the pager, the
// first-key cache is emptied (it fills again as pages are read), and the
// page the cursor stood on when the call began is read again with the
// cursor put back (no page and no cursor when that read fails). lastError
// is kept.
void undo_call(files::ControlBlock& cb);

// Ends a call on the attached dataset `handle` that failed or was broken
// off (an exception): undone when it left changes, then released as a
// read is, with the attach's lock taken off.
void abandon_call(uint16_t handle);

}  // namespace recmgr::lifecycle

#endif  // ORDX_RECMGR_LIFECYCLE_CALL_UNDO_H
