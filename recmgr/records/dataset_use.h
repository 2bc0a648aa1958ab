// recmgr/records/dataset_use.h - how a record operation takes an open
// dataset and gives it back. Part of the record operations layer.
//
//   owned handle --DatasetCall--> attached --end_write(0)--> detached
//                                    |       (what the call changed is
//                                    |        written back and logged)
//                                    +--end_write(failure), or an exception
//                                    |  leaving the call --> detached
//                                    |  (what the call changed is undone)
//                                    +--end_read--> detached
//                                       (get: writes nothing)
//
// An ending after a call that changed the dataset, or whose changes are
// undone, forgets every key's remembered place (step_memo.h), so that the
// next step of each key searches by key.
#ifndef ORDX_RECMGR_RECORDS_DATASET_USE_H
#define ORDX_RECMGR_RECORDS_DATASET_USE_H

#include <cstdint>

#include "recmgr/files/control_block.h"

namespace recmgr::records {

// One operation's use of the open dataset `handle`: the constructor
// attaches it, and end_write or end_read ends the use. A call left any
// other way (an exception) is undone and released by the destructor, so
// the dataset stays usable and unchanged.
class DatasetCall {
 public:
  explicit DatasetCall(uint16_t handle);
  ~DatasetCall();
  DatasetCall(const DatasetCall&) = delete;
  DatasetCall& operator=(const DatasetCall&) = delete;

  // The attached block, or null when the attach failed.
  files::ControlBlock* block() const { return cb_; }
  // The code of the failed attach: the lastError it left, 888 when none
  // was left, or 885 when the block cannot be locked to read it.
  [[nodiscard]] int attach_failure() const;

  // Ends a write: with `result` 0 the call's changes are written back and
  // logged (detach_dataset without flush) and the detach's code returned, so
  // a change that could not be kept is reported, never hidden behind a
  // success; with a failure, whatever the call changed is undone and
  // `result` returned.
  [[nodiscard]] int end_write(int result);
  // Ends a write whose refusals count as changes (a note write refused for
  // want of room or of the note still counts in the header): what the call
  // changed is written back and logged whatever `result` is; returns
  // `result`, or the detach's code when `result` is 0.
  [[nodiscard]] int end_counted_write(int result);
  // Ends a read: nothing is written, and pointers and locks are released.
  void end_read();

 private:
  uint16_t handle_;
  files::ControlBlock* cb_;
};

}  // namespace recmgr::records

#endif  // ORDX_RECMGR_RECORDS_DATASET_USE_H
