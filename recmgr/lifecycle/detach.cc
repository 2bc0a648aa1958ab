// recmgr/lifecycle/detach.cc - writing back what an operation left
// changed and releasing the control block's pointers. Part of the dataset
// lifecycle.
#include "recmgr/lifecycle/detach.h"

#include "include/ordxhost.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/first_key_file.h"
#include "recmgr/engine/page_buffer.h"
#include "recmgr/engine/page_slots.h"
#include "recmgr/files/file_access.h"
#include "recmgr/layout/key_descriptor.h"
#include "recmgr/lifecycle/attach.h"
#include "recmgr/lifecycle/call_undo.h"
#include "recmgr/pager/pager.h"

namespace recmgr::lifecycle {

namespace {

using files::ControlBlock;

// Writes the buffered page back when it is dirty, so that the call's
// changes are whole in the pager before they are logged.
int write_back_page(ControlBlock& cb) {
  if (cb.pageBuffer == nullptr) return 0;
  int rc = 0;
  if (cb.pageDirty != 0) {
    if (cb.dataFile == 0) {
      rc = kOrdDiskError;
    } else {
      rc = cb.writable != 0 ? engine::write_page(cb, 0) : kOrdAccessDenied;
    }
  }
  cb.writeBackPending = 0;
  return rc;
}

// Writes the header copy and the page map after it, when changed. The
// map is locked for the write when the operation already released it.
int write_back_header(ControlBlock& cb) {
  if (cb.mapFile == 0) return kOrdDiskError;
  if (cb.headerDirty == 0) return 0;
  if (cb.writable == 0) return kOrdAccessDenied;
  if (GlobalSize(cb.pageMapHandle) < format::map_bytes(engine::map_slots(cb))) {
    return kOrdDiskError;
  }
  const bool locked_here = cb.pageMap == nullptr;
  if (locked_here) {
    cb.pageMap = static_cast<uint8_t*>(GlobalLock(cb.pageMapHandle));
  }
  const int rc = engine::write_header_and_map(cb);  // 14 without a map
  if (locked_here && cb.pageMap != nullptr) {
    GlobalUnlock(cb.pageMapHandle);
    cb.pageMap = nullptr;
  }
  return rc;
}

// Unlocks the page buffer, page map and descriptors and clears their
// pointers.
void release_pointers(ControlBlock& cb) {
  if (cb.pageBuffer != nullptr) GlobalUnlock(cb.pageBufferHandle);
  cb.pageBuffer = nullptr;
  if (cb.pageMap != nullptr) GlobalUnlock(cb.pageMapHandle);
  cb.pageMap = nullptr;
  layout::unlock_descriptors(cb);
}

}  // namespace

int detach_dataset(uint16_t handle, int flush) {
  if (handle == 0) return kOrdBadDatasetNumber;
  ControlBlock* cb = nullptr;
  if (files::lock_control_block(handle, cb) != files::BlockLock::kLocked) {
    return kOrdBadDatasetNumber;
  }
  // The lock an earlier attach left is released here as well.
  const bool was_attached = cb->pageBuffer != nullptr || cb->pageMap != nullptr;
  if (flush != 0) {
    if (attach_dataset(handle) == nullptr) {
      files::unlock_control_block(handle);
      return kOrdBadDatasetNumber;
    }
    files::unlock_control_block(handle);
  }
  // The call's changes are logged whole, or none of them stays.
  const bool changed = call_left_changes(*cb);
  bool mended = false;
  int result = write_back_page(*cb);
  if (result == 0) result = engine::mend_first_keys(*cb, mended);
  if (result == 0) result = write_back_header(*cb);
  if (result == 0) result = pager::commit_call(*cb);
  if (result == 0 && mended) cb->firstKeysStale = 0;
  if (result != 0 && (changed || mended)) undo_call(*cb);
  release_pointers(*cb);
  files::unlock_control_block(handle);
  if (was_attached) files::unlock_control_block(handle);
  return result;
}

}  // namespace recmgr::lifecycle
