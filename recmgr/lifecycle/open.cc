// recmgr/lifecycle/open.cc - opening a dataset's files into a control
// block, and the open of a host's dataset with its layout. Part of the
// dataset lifecycle.
#include "recmgr/lifecycle/open.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "include/ordxhost.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/format/notes_format.h"
#include "recmgr/layout/load_layout.h"
#include "recmgr/layout/notes.h"
#include "recmgr/lifecycle/attach.h"
#include "recmgr/lifecycle/close.h"
#include "recmgr/lifecycle/dataset_registry.h"
#include "recmgr/lifecycle/detach.h"
#include "recmgr/lifecycle/handle_shortage.h"
#include "recmgr/lifecycle/open_checks.h"
#include "recmgr/lifecycle/open_files.h"
#include "recmgr/pager/pager.h"

namespace recmgr::lifecycle {

namespace {

using files::ControlBlock;

// The new block takes over the held files, the paths and the settings.
void fill_block(ControlBlock& cb, const HeldFiles& held,
                uint16_t cache_setting) {
  cb.mapFile = held.mapFile;
  cb.lockFile = held.lockFile;
  cb.openMode = kDatasetOpenMode;
  cb.driveNumber = held.driveNumber;
  std::memcpy(cb.dataPath, held.names.data, sizeof cb.dataPath);
  std::memcpy(cb.indexPath, held.names.index, sizeof cb.indexPath);
  std::memcpy(cb.mapPath, held.names.map, sizeof cb.mapPath);
  cb.cacheCapacity = cache_setting;
  cb.cursorBetween = 1;
  cb.writable = 1;
}

// The code of an attach that failed on `handle`: its lastError, or
// `unset` when it stored none, or `unlockable` when the block cannot even
// be locked to read it.
int attach_failure(uint16_t handle, int unlockable, int unset) {
  ControlBlock* cb = nullptr;
  if (files::lock_control_block(handle, cb) != files::BlockLock::kLocked) {
    return unlockable;
  }
  const int code = cb->lastError != 0 ? cb->lastError : unset;
  files::unlock_control_block(handle);
  return code;
}

// Makes the block for the held files and reads its header. Returns 0 with
// the block's handle (it owns the files from then on), or a code with
// nothing made; the held files stay with the caller then.
int make_block(const HeldFiles& held, uint16_t cache_setting, bool& upgrade,
               uint16_t& handle) {
  if (const int rc = files::make_control_block(handle); rc != 0) return rc;
  ControlBlock* cb = nullptr;
  (void)files::lock_control_block(handle, cb);  // made unlocked just now
  int rc = kOrdOutOfMemory;
  if (cb != nullptr) {
    fill_block(*cb, held, cache_setting);
    rc = pager::start_pager(*cb);
    if (rc == 0) rc = read_checked_header(*cb, upgrade);
    if (rc != 0) pager::stop_pager(*cb);
    files::unlock_control_block(handle);
  }
  if (rc != 0) {
    GlobalFree(handle);  // made just now: a control block, locked or not
    handle = 0;
  }
  return rc;
}

// The first attach of a new block: mends, the first-page check, detach.
int first_attach(uint16_t handle, bool upgrade) {
  ControlBlock* cb = attach_dataset(handle);
  if (cb == nullptr) {
    return attach_failure(handle, kFirstAttachBlockLocked,
                          kFirstAttachNoStatus);
  }
  int rc = mend_header(*cb, upgrade);
  if (rc == 0) rc = check_first_page(*cb);
  if (rc == 0) rc = detach_dataset(handle, 0);
  return rc;
}

// Reads the layout note of the attached `cb` and loads it; 0 without one.
int load_layout_note(ControlBlock& cb) {
  std::array<char, format::kNoteValueBufferSize> value{};
  std::size_t length = 0;
  const int rc = layout::read_note(cb, format::kLayoutNoteName, value, length);
  if (rc == kOrdNotFound) return 0;
  if (rc != 0) return rc;
  return layout::load_layout(
      cb, std::span<const char>(value).first(std::min(length, value.size())));
}

}  // namespace

int open_dataset_files(std::span<const char> name, uint16_t cache_setting,
                       uint16_t& handle, uint16_t lock_file) {
  handle = 0;
  HeldFiles held;
  if (const int rc = hold_dataset_files(name, held, lock_file); rc != 0) {
    return rc;
  }
  bool upgrade = false;
  uint16_t made = 0;
  if (int rc = make_block(held, cache_setting, upgrade, made); rc != 0) {
    rc = with_handle_shortage(rc);
    drop_held_files(held);
    return rc;
  }
  remember_dataset(made);
  if (int rc = first_attach(made, upgrade); rc != 0) {
    rc = with_handle_shortage(rc);
    (void)release_dataset(made);
    return rc;
  }
  handle = made;
  return 0;
}

int open_dataset(std::span<const char> name, uint16_t& handle) {
  handle = 0;
  uint16_t opened = 0;
  if (const int rc =
          open_dataset_files(name, files::kDefaultCacheSetting, opened);
      rc != 0) {
    return rc;
  }
  int rc = 0;
  if (ControlBlock* cb = attach_dataset(opened); cb == nullptr) {
    rc = attach_failure(opened, kAttachStatusUnreadable, kAttachFailed);
  } else {
    rc = load_layout_note(*cb);
    if (const int detached = detach_dataset(opened, 0); rc == 0) {
      rc = detached;
    }
  }
  if (rc != 0) {
    (void)release_dataset(opened);
    return rc;
  }
  handle = opened;
  return 0;
}

}  // namespace recmgr::lifecycle
