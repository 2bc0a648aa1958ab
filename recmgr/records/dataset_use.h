// recmgr/records/dataset_use.h - how a record operation takes an open
// dataset and gives it back: attach, then either the detach of a write or
// the plain release of a read, which writes nothing. Part of the record
// operations layer.
//
//   owned handle --attach_dataset--> attached --detach_dataset--> detached
//                                     (put, delete, positions: writes what
//                                      is dirty)
//                                    attached --end_read--------> detached
//                                     (get: writes nothing; what is dirty
//                                      stays dirty for the next detach)
#ifndef ORDX_RECMGR_RECORDS_DATASET_USE_H
#define ORDX_RECMGR_RECORDS_DATASET_USE_H

#include <cstdint>

#include "recmgr/files/control_block.h"

namespace recmgr::records {

// Ends a read on the attached dataset `handle`: the page buffer, page map
// and key descriptors are unlocked and their pointers cleared, and the
// lock of the attach is taken off the control block. Nothing is written:
// a dirty page, header or map stays marked for the next detach.
// REQUIRES: `cb` is the block attach_dataset(handle) returned.
void end_read(uint16_t handle, files::ControlBlock& cb);

// The code of an attach that failed for `handle`: the lastError it left,
// 888 when none was left, or 885 when the block cannot be locked to read
// it.
[[nodiscard]] int attach_failure_code(uint16_t handle);

// Ends a write on `handle` with detach_dataset (no flush) and returns
// `result`, or the detach's code when `result` is 0: a header or page that
// could not be written is reported, never hidden behind a success.
[[nodiscard]] int end_write(uint16_t handle, int result);

}  // namespace recmgr::records

#endif  // ORDX_RECMGR_RECORDS_DATASET_USE_H
