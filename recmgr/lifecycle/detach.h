// recmgr/lifecycle/detach.h - ending an operation on an attached dataset:
// writing back what it left changed, logging the call and releasing the
// control block's pointers (the states are drawn in attach.h). Part of the
// dataset lifecycle.
#ifndef ORDX_RECMGR_LIFECYCLE_DETACH_H
#define ORDX_RECMGR_LIFECYCLE_DETACH_H

#include <cstdint>

namespace recmgr::lifecycle {

// Ends an operation on `handle`. With `flush` non-zero the block is
// attached first; without, it is only locked. A dirty page, then a dirty
// header and page map, are written to the pager, and the pager logs the
// call's changes in one record; when any step fails, the call is undone
// (call_undo.h). Pointers are cleared and the block unlocked. Returns the
// first failure: 4 (handle 0 or not a control block), 14 (data or map
// file not open, a write or the log record failed), 3 (a write is due but
// the dataset is not writable), or the code of write_page.
[[nodiscard]] int detach_dataset(uint16_t handle, int flush);

}  // namespace recmgr::lifecycle

#endif  // ORDX_RECMGR_LIFECYCLE_DETACH_H
