// recmgr/lifecycle/close.cc - closing and releasing datasets. Part of
// the dataset lifecycle.
#include "recmgr/lifecycle/close.h"

#include <array>

#include "include/ordxhost.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/first_key_cache.h"
#include "recmgr/engine/first_key_file.h"
#include "recmgr/engine/page_buffer.h"
#include "recmgr/engine/page_slots.h"
#include "recmgr/files/dataset_names.h"
#include "recmgr/files/file_access.h"
#include "recmgr/layout/load_layout.h"
#include "recmgr/lifecycle/attach.h"
#include "recmgr/lifecycle/call_undo.h"
#include "recmgr/lifecycle/dataset_registry.h"
#include "recmgr/pager/pager.h"

namespace recmgr::lifecycle {

namespace {

using files::ControlBlock;

// Keeps the first failure.
void keep_first(int& result, int rc) {
  if (result == 0) result = rc;
}

// What an attached dataset still holds back: the buffered page, then the
// header and page map, logged as one call (or undone when that fails);
// then everything the log holds goes into the files, and the log goes.
// A dataset that failed (pager.h) keeps its log for the next open; when
// even the log cannot be made safe, `keep_open` is set: the dataset holds
// the only copy of acknowledged calls and must not be released.
int write_back(ControlBlock& cb, bool& keep_open) {
  const bool changed = call_left_changes(cb);
  bool mended = false;
  int result = 0;
  if (cb.pageBuffer != nullptr && cb.pageDirty != 0) {
    result = engine::write_page(cb, 0);
  }
  if (result == 0) result = engine::mend_first_keys(cb, mended);
  if (result == 0 && cb.headerDirty != 0) {
    result = engine::write_header_and_map(cb);
  }
  if (result == 0) result = pager::commit_call(cb);
  if (result == 0 && mended) cb.firstKeysStale = 0;
  if (result != 0 && (changed || mended)) undo_call(cb);
  // Once the files hold everything, the log goes, even after a failed
  // last call.
  const int written = pager::checkpoint(cb);
  keep_first(result, written);
  if (written == 0) {
    keep_first(result, pager::give_back_space(cb));
    keep_first(result, pager::remove_log(cb));
  }
  keep_open = pager::failed(cb) && !pager::secure_log(cb);
  return result;
}

// Closes one file of the dataset.
void close_file(uint16_t& handle) {
  if (handle == 0) return;
  (void)files::file_close(handle);
  handle = 0;
}

// Closes every file still open and deletes the lock file, unless its
// handle is handed on in `lock` (not null): then it stays open and there.
void close_files(ControlBlock& cb, uint16_t* lock) {
  close_file(cb.dataFile);
  close_file(cb.mapFile);
  close_file(cb.indexFile);
  if (lock != nullptr) {
    *lock = cb.lockFile;
    cb.lockFile = 0;
    return;
  }
  close_file(cb.lockFile);
  std::array<char, ORDX_PATH_MAX> lock_path{};
  if (files::sibling_name(cb.dataPath, files::kLockLetter, lock_path) == 0) {
    (void)files::file_delete(lock_path.data());
  }
}

void free_block(uint16_t& handle) {
  if (handle != 0) GlobalFree(handle);
  handle = 0;
}

// Frees every buffer the block owns; the page and the cursor go with them.
void free_buffers(ControlBlock& cb) {
  free_block(cb.pageBufferHandle);
  cb.pageBuffer = nullptr;
  cb.pageDirty = 0;
  cb.currentPage = 0;
  cb.cursorOffset = 0;
  free_block(cb.pageMapHandle);
  cb.pageMap = nullptr;
  engine::cache_release(cb);
  layout::release_descriptors(cb);
}

// The close of a block locked by the caller (the lock is the caller's).
// With `kept` set, nothing was released (see write_back). `lock` as for
// close_files.
int close_locked(uint16_t handle, ControlBlock& cb, bool& kept,
                 uint16_t* lock = nullptr) {
  const bool attached = attach_dataset(handle) != nullptr;
  kept = false;
  const int result = attached ? write_back(cb, kept) : kOrdBadDatasetNumber;
  if (!kept) {
    close_files(cb, lock);
    free_buffers(cb);
    pager::stop_pager(cb);
  }
  if (attached) files::unlock_control_block(handle);
  return result;
}

// release_dataset, the lock file handed on in `lock` when not null.
int release_handing_over(uint16_t handle, uint16_t* lock) {
  if (!is_remembered_dataset(handle)) return kOrdBadDatasetNumber;
  ControlBlock* cb = nullptr;
  if (files::lock_control_block(handle, cb) != files::BlockLock::kLocked) {
    // Nothing can be closed without the block: it stays remembered, and
    // the close at exit tries again.
    return kOrdBadDatasetNumber;
  }
  bool kept = false;
  const int result = close_locked(handle, *cb, kept, lock);
  if (kept) {
    files::unlock_control_block(handle);
    return result;
  }
  forget_dataset(handle);
  GlobalFree(handle);  // locked or not: a control block, checked above
  return result;
}

}  // namespace

int close_dataset(uint16_t handle) {
  ControlBlock* cb = nullptr;
  if (files::lock_control_block(handle, cb) != files::BlockLock::kLocked) {
    return kOrdBadDatasetNumber;
  }
  bool kept = false;
  const int result = close_locked(handle, *cb, kept);
  files::unlock_control_block(handle);
  return result;
}

int release_dataset(uint16_t handle) {
  return release_handing_over(handle, nullptr);
}

int release_dataset_keeping_lock(uint16_t handle, uint16_t& lock) {
  lock = 0;
  return release_handing_over(handle, &lock);
}

int release_every_dataset() {
  int result = 0;
  for (uint16_t h = next_remembered_dataset(0); h != 0;
       h = next_remembered_dataset(h)) {
    keep_first(result, release_dataset(h));
  }
  return result;
}

}  // namespace recmgr::lifecycle
