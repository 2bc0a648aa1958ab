// recmgr/lifecycle/flush.cc - the write-back an open dataset gets on
// request. Part of the dataset lifecycle.
#include "recmgr/lifecycle/flush.h"

#include "recmgr/codes/return_codes.h"
#include "recmgr/files/control_block.h"
#include "recmgr/lifecycle/attach.h"
#include "recmgr/lifecycle/detach.h"
#include "recmgr/pager/pager.h"

namespace recmgr::lifecycle {

int flush_dataset(uint16_t handle) {
  files::ControlBlock* cb = nullptr;
  if (files::lock_control_block(handle, cb) != files::BlockLock::kLocked) {
    return kOrdBadDatasetNumber;
  }
  int rc = cb->writable != 0 ? detach_dataset(handle, 1) : kOrdAccessDenied;
  // Puts and deletes only append to the log; the flush puts all of it into
  // the files and forces them to the disk.
  if (rc == 0) rc = pager::checkpoint(*cb);
  files::unlock_control_block(handle);
  return rc;
}

}  // namespace recmgr::lifecycle
