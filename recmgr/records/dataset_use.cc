// recmgr/records/dataset_use.cc - attaching and releasing datasets for the
// record operations. Part of the record operations layer.
#include "recmgr/records/dataset_use.h"

#include "include/ordxhost.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/lifecycle/attach.h"

namespace recmgr::records {

void end_read(uint16_t handle, files::ControlBlock& cb) {
  if (cb.pageBuffer != nullptr) GlobalUnlock(cb.pageBufferHandle);
  cb.pageBuffer = nullptr;
  if (cb.pageMap != nullptr) GlobalUnlock(cb.pageMapHandle);
  cb.pageMap = nullptr;
  if (cb.descriptors != nullptr) GlobalUnlock(cb.descriptorHandle);
  cb.descriptors = nullptr;
  files::unlock_control_block(handle);
}

int attach_failure_code(uint16_t handle) {
  files::ControlBlock* cb = nullptr;
  if (files::lock_control_block(handle, cb) != files::BlockLock::kLocked) {
    return kAttachStatusUnreadable;
  }
  const int code = cb->lastError != 0 ? cb->lastError : kAttachFailed;
  files::unlock_control_block(handle);
  return code;
}

int end_write(uint16_t handle, int result) {
  const int rc = lifecycle::detach_dataset(handle, 0);
  return result != 0 ? result : rc;
}

}  // namespace recmgr::records
