// recmgr/lifecycle/attach.h - attaching a dataset's control block for
// one operation; detach.h ends it. Part of the dataset lifecycle, above the
// page engine.
//
//                 attach_dataset: buffers made and locked, files whose
//                 handle is 0 reopened, page map read, the cursor marked
//   detached  ---------------------------------------------->  attached
//   (no pointers;  <----------------------------------------  (pageBuffer,
//    buffers keep     detach_dataset: page written when        pageMap and
//    their contents)  dirty, header and map when headerDirty,  descriptors
//                     the call logged by the pager (all of it  set; block
//                     undone when any step fails); pointers    locked)
//                     cleared, block unlocked
//
//   A failed attach undoes itself (back to detached, lastError set):
//   files closed, page buffer and page map freed; freeing the page buffer
//   drops the page and the cursor (currentPage and cursorOffset 0).
//
// Dirty flags: pageDirty (the buffered page differs from the pager's copy)
// is cleared by write_page; headerDirty (header copy or page map) by a
// successful detach, close, split or page removal write. Neither outlives
// a call: its detach writes both, or undoes the call.
#ifndef ORDX_RECMGR_LIFECYCLE_ATTACH_H
#define ORDX_RECMGR_LIFECYCLE_ATTACH_H

#include <cstdint>

#include "recmgr/files/control_block.h"

namespace recmgr::lifecycle {

// Locks the control block of `handle` and makes it usable: the page buffer
// (pageSize bytes, zeroed when new), every file whose handle is 0 (data and
// map file by path; a first-key file that is missing leaves the dataset
// without one, one that cannot be opened is removed), the page map read
// from the map file, the key descriptors locked. Returns the block (locked
// until detach_dataset), or null: for handle 0, a block that cannot be
// locked or is no control block (lastError untouched), or after a failure,
// undone as attach.h describes, with lastError 12 (memory), 13 (a file
// cannot be reopened; open diagnostic 202 or 203), 14 (the page map cannot
// be read), 8 (short page map or a slot count outside 1 to 16379).
files::ControlBlock* attach_dataset(uint16_t handle);

}  // namespace recmgr::lifecycle

#endif  // ORDX_RECMGR_LIFECYCLE_ATTACH_H
