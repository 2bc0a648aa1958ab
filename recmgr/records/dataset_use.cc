// recmgr/records/dataset_use.cc - attaching and releasing datasets for the
// record operations. Part of the record operations layer.
#include "recmgr/records/dataset_use.h"

#include "recmgr/codes/return_codes.h"
#include "recmgr/lifecycle/attach.h"
#include "recmgr/lifecycle/call_undo.h"
#include "recmgr/lifecycle/detach.h"
#include "recmgr/records/step_memo.h"

namespace recmgr::records {

DatasetCall::DatasetCall(uint16_t handle)
    : handle_(handle), cb_(lifecycle::attach_dataset(handle)) {}

namespace {

// After a call that changed the dataset, or whose changes are undone, no
// key's remembered place counts (step_memo.h).
void forget_places_if_changed(files::ControlBlock* cb, bool undone) {
  if (cb != nullptr && (undone || lifecycle::call_left_changes(*cb))) {
    forget_steps(*cb);
  }
}

}  // namespace

DatasetCall::~DatasetCall() {
  forget_places_if_changed(cb_, true);
  if (cb_ != nullptr) lifecycle::abandon_call(handle_);
}

int DatasetCall::attach_failure() const {
  files::ControlBlock* cb = nullptr;
  if (files::lock_control_block(handle_, cb) != files::BlockLock::kLocked) {
    return kAttachStatusUnreadable;
  }
  const int code = cb->lastError != 0 ? cb->lastError : kAttachFailed;
  files::unlock_control_block(handle_);
  return code;
}

int DatasetCall::end_write(int result) {
  forget_places_if_changed(cb_, result != 0);
  cb_ = nullptr;
  if (result != 0) {
    lifecycle::abandon_call(handle_);
    return result;
  }
  return lifecycle::detach_dataset(handle_, 0);
}

int DatasetCall::end_counted_write(int result) {
  forget_places_if_changed(cb_, false);
  cb_ = nullptr;
  const int rc = lifecycle::detach_dataset(handle_, 0);
  return result != 0 ? result : rc;
}

void DatasetCall::end_read() {
  forget_places_if_changed(cb_, false);
  cb_ = nullptr;
  lifecycle::abandon_call(handle_);
}

}  // namespace recmgr::records
