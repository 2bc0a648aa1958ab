// recmgr/files/lifecycle/detach.cc - writing back what an operation left
// changed and releasing the control block's pointers. Part of the dataset
// lifecycle.
#include <span>

#include "include/ordxhost.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/page_buffer.h"
#include "recmgr/files/file_access.h"
#include "recmgr/files/lifecycle/attach.h"
#include "recmgr/frame/return_codes.h"

namespace recmgr::lifecycle {

namespace {

using files::ControlBlock;

// Step 2: the buffered page, when a flush is asked for or the last write
// left it pending; the buffer is unlocked afterwards.
int write_back_page(ControlBlock& cb, bool flush) {
  if (cb.pageBuffer == nullptr) return 0;
  int rc = 0;
  if (flush || cb.writeBackPending != 0) {
    if (cb.dataFile == 0) {
      rc = kOrdDiskError;
    } else if (cb.pageDirty != 0) {
      rc = cb.writable != 0 ? engine::write_page(cb, 0) : kOrdAccessDenied;
    }
    cb.writeBackPending = 0;
  }
  GlobalUnlock(cb.pageBufferHandle);
  cb.pageBuffer = nullptr;
  return rc;
}

// Writes `bytes` at the map file's position; false on a short write.
bool write_all(ControlBlock& cb, std::span<const uint8_t> bytes) {
  return files::file_write(cb.mapFile, bytes.data(),
                           static_cast<uint16_t>(bytes.size())) ==
         static_cast<int>(bytes.size());
}

// Step 3: the header copy and the page map after it, when changed.
int write_back_header(ControlBlock& cb) {
  if (cb.mapFile == 0) return kOrdDiskError;
  if (cb.headerDirty == 0) return 0;
  if (cb.writable == 0) return kOrdAccessDenied;
  const std::size_t size = files::map_bytes(engine::map_slots(cb));
  const bool locked_here = cb.pageMap == nullptr;
  auto* map = locked_here ? static_cast<uint8_t*>(GlobalLock(cb.pageMapHandle))
                          : cb.pageMap;
  bool ok = map != nullptr && GlobalSize(cb.pageMapHandle) >= size &&
            files::file_seek(cb.mapFile, 0, files::kSeekStart) == 0 &&
            write_all(cb, engine::header_bytes(cb)) &&
            write_all(cb, std::span<const uint8_t>(map, size));
  if (locked_here && map != nullptr) GlobalUnlock(cb.pageMapHandle);
  if (!ok) return kOrdDiskError;
  cb.headerDirty = 0;
  return 0;
}

// Step 4: the page map and descriptors unlocked, pointers cleared.
void release_pointers(ControlBlock& cb) {
  if (cb.pageMap != nullptr) GlobalUnlock(cb.pageMapHandle);
  cb.pageMap = nullptr;
  if (cb.descriptors != nullptr) GlobalUnlock(cb.descriptorHandle);
  cb.descriptors = nullptr;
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
  int result = write_back_page(*cb, flush != 0);
  if (const int rc = write_back_header(*cb); result == 0) result = rc;
  release_pointers(*cb);
  files::unlock_control_block(handle);
  if (was_attached) files::unlock_control_block(handle);
  return result;
}

}  // namespace recmgr::lifecycle
