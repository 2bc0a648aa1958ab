// recmgr/lifecycle/attach.cc - making a control block usable for one
// operation, and undoing a failed attach. Part of the dataset lifecycle.
#include "recmgr/lifecycle/attach.h"

#include "include/ordxhost.h"
#include "recmgr/codes/open_diagnostic.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/files/file_access.h"
#include "recmgr/format/map_format.h"
#include "recmgr/layout/key_descriptor.h"
#include "recmgr/pager/pager.h"

namespace recmgr::lifecycle {

namespace {

using files::ControlBlock;

// Makes the page buffer when missing, and locks it.
int attach_page_buffer(ControlBlock& cb) {
  if (cb.pageBuffer != nullptr) return 0;
  const uint16_t size = engine::page_size(cb);
  if (cb.pageBufferHandle == 0) {
    cb.pageBufferHandle = GlobalAlloc(GHND, size);
    if (cb.pageBufferHandle == 0) return kOrdOutOfMemory;
  }
  if (GlobalSize(cb.pageBufferHandle) < size) return kOrdOutOfMemory;
  cb.pageBuffer = static_cast<uint8_t*>(GlobalLock(cb.pageBufferHandle));
  return cb.pageBuffer == nullptr ? kOrdOutOfMemory : 0;
}

// Opens a file of the dataset by path; false when it cannot be opened.
bool reopen(const char* path, int mode, uint16_t& handle) {
  const HFILE file = files::file_open_held(path, mode);
  if (file == HFILE_ERROR) return false;
  handle = static_cast<uint16_t>(file);
  return true;
}

// The first-key file: a missing one leaves the dataset without one; one
// that exists but cannot be opened is removed before it could go stale (if
// that fails too, indexPath stays and first-key writes are refused).
void reopen_first_key_file(ControlBlock& cb) {
  if (reopen(cb.indexPath, cb.openMode, cb.indexFile)) return;
  const uint16_t error = files::last_dos_error();
  const bool missing = files::is_missing(error);
  if (missing || files::file_delete(cb.indexPath) != -1) {
    cb.indexPath[0] = '\0';
  }
}

// Reopens every file of the dataset whose handle is 0.
int attach_files(ControlBlock& cb) {
  if (cb.dataFile == 0 && !reopen(cb.dataPath, cb.openMode, cb.dataFile)) {
    codes::set_open_diagnostic(codes::kDiagReopenData);
    return kOrdDosError;
  }
  if (cb.indexFile == 0 && cb.indexPath[0] != '\0') reopen_first_key_file(cb);
  if (cb.mapFile == 0 && cb.mapPath[0] != '\0' &&
      !reopen(cb.mapPath, cb.openMode, cb.mapFile)) {
    codes::set_open_diagnostic(codes::kDiagReopenMap);
    return kOrdDosError;
  }
  return cb.mapFile == 0 ? kAttachFailed : 0;
}

// Reads the page map into a new block. Never takes a zero-filled block
// for a map that could not be read, nor one whose entries in use are not
// the physical pages 1 to pageCount each once (8): two positions naming one
// page would show its keys twice and let a change to one spoil the other.
// Free slots are not looked at; the engine never reads them.
int read_page_map(ControlBlock& cb) {
  const uint32_t slots = engine::map_slots(cb);
  if (slots == 0 || slots > format::kMaxPageSlots) return kOrdBadFile;
  const auto bytes = static_cast<uint16_t>(format::map_bytes(slots));
  const uint16_t handle = GlobalAlloc(GHND, bytes);
  if (handle == 0) return kOrdOutOfMemory;
  auto* map = static_cast<uint8_t*>(GlobalLock(handle));
  int rc = map == nullptr ? kOrdOutOfMemory : 0;
  const uint32_t offset =
      format::load_u32(engine::header_bytes(cb), format::kMapOffsetOffset);
  if (rc == 0 && offset > INT32_MAX) rc = kOrdDiskError;
  if (rc == 0) {
    const int64_t got =
        pager::read(cb, format::FileKind::kMap, offset, {map, bytes});
    if (got < 0)
      rc = kOrdDiskError;
    else if (got != bytes)
      rc = kOrdBadFile;
  }
  if (rc == 0 &&
      format::check_page_map({map, bytes}, engine::page_count(cb), 0) != 0) {
    rc = kOrdBadFile;
  }
  if (rc != 0) {
    GlobalFree(handle);
    return rc;
  }
  cb.pageMapHandle = handle;
  cb.pageMap = map;
  return 0;
}

// Locks the page map (read from the map file when there is none yet) and
// the key descriptors.
int attach_maps(ControlBlock& cb) {
  if (cb.pageMapHandle == 0) {
    if (const int rc = read_page_map(cb); rc != 0) return rc;
  } else if (cb.pageMap == nullptr) {
    cb.pageMap = static_cast<uint8_t*>(GlobalLock(cb.pageMapHandle));
    if (cb.pageMap == nullptr) return kOrdOutOfMemory;
  }
  return layout::lock_descriptors(cb);
}

// Closes a file of the dataset at clean-up; false when it was not open.
bool close_file(uint16_t& handle) {
  if (handle == 0) return false;
  (void)files::file_seek(handle, 0, files::kSeekEnd);
  (void)files::file_close(handle);
  handle = 0;
  return true;
}

// Frees a buffer (no buffer holds changes between calls: each detach
// writes them or undoes them).
void drop_buffer(uint16_t& handle, uint8_t*& pointer) {
  if (handle != 0) GlobalFree(handle);
  handle = 0;
  pointer = nullptr;
}

// Undoes a failed attach: files closed, the page buffer and page map
// freed, the code left in lastError.
void undo_attach(ControlBlock& cb, int err) {
  drop_buffer(cb.pageBufferHandle, cb.pageBuffer);
  cb.currentPage = 0;
  cb.cursorOffset = 0;
  if (!close_file(cb.dataFile)) {
    codes::set_open_diagnostic(codes::kDiagUndoDataClosed);
  }
  (void)close_file(cb.indexFile);
  if (!close_file(cb.mapFile)) {
    codes::set_open_diagnostic(codes::kDiagUndoMapClosed);
  }
  drop_buffer(cb.pageMapHandle, cb.pageMap);
  layout::unlock_descriptors(cb);
  cb.lastError = static_cast<uint16_t>(err != 0 ? err : kAttachFailed);
}

}  // namespace

ControlBlock* attach_dataset(uint16_t handle) {
  ControlBlock* cb = nullptr;
  if (files::lock_control_block(handle, cb) != files::BlockLock::kLocked) {
    return nullptr;
  }
  const bool begins_call = cb->pageBuffer == nullptr && cb->pageMap == nullptr;
  int err = attach_page_buffer(*cb);
  if (err == 0) err = attach_files(*cb);
  if (err == 0) err = attach_maps(*cb);
  if (err == 0) {
    if (begins_call) {
      cb->callStart = {cb->currentPage, cb->cursorOffset, cb->cursorBetween,
                       cb->currentMapEntry};
    }
    return cb;
  }
  undo_attach(*cb, err);
  files::unlock_control_block(handle);
  return nullptr;
}

}  // namespace recmgr::lifecycle
