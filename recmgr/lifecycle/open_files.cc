// recmgr/lifecycle/open_files.cc - the probes and holds that begin an
// open. Part of the dataset lifecycle.
#include "recmgr/lifecycle/open_files.h"

#include "include/ordxhost.h"
#include "platform/dos.h"
#include "recmgr/codes/open_diagnostic.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/files/file_access.h"
#include "recmgr/files/file_probes.h"
#include "recmgr/lifecycle/file_swap.h"
#include "recmgr/lifecycle/handle_shortage.h"
#include "recmgr/pager/recovery.h"

namespace recmgr::lifecycle {

namespace {

using codes::set_open_diagnostic;

// DOS errors of a file that another handle holds.

// The open diagnostic of a lock file that make_missing_lock_file refused
// with `rc`, read right after it.
int lock_file_diagnostic(int rc) {
  if (rc == kOrdAccessDenied) return codes::kDiagLockFileHeld;
  return files::last_dos_error() == DOS_ERROR_STOPPED_ON_SYMLINK
             ? codes::kDiagLockFileLinked
             : codes::kDiagLockFileNotMade;
}

// Opens the lock file `lock_path` read/write deny all, never through a
// symbolic link. Returns 0 with the handle in `lock`; 3 (diagnostic 4)
// when another handle holds it or it is gone again, a lock file made now
// (`made_now`) then deleted again; 13 (diagnostic 209) when the name is a
// symbolic link, which is left alone.
int open_lock_file(const char* lock_path, bool made_now, uint16_t& lock) {
  const HFILE file = files::file_open_no_follow(lock_path, kDatasetOpenMode);
  if (file != HFILE_ERROR) {
    lock = static_cast<uint16_t>(file);
    return 0;
  }
  if (files::last_dos_error() == DOS_ERROR_STOPPED_ON_SYMLINK) {
    set_open_diagnostic(codes::kDiagLockFileLinked);
    return kOrdDosError;
  }
  set_open_diagnostic(codes::kDiagLockFileHeld);
  if (made_now) (void)files::file_delete(lock_path);
  return kOrdAccessDenied;
}

// Holds the lock file (unless the caller gave it) and learns its drive.
// Returns 0, or 3 (the dataset is open elsewhere, or the drive is unknown)
// or 13 (the lock file is a symbolic link) with nothing held but a lock
// file the caller gave, which stays in `held` to be dropped.
int hold_lock_file(HeldFiles& held, bool made_now) {
  const char* lock_path = held.names.lock;
  const int probe = files::lock_support_probe(held.names.map);
  set_open_diagnostic(codes::kDiagLockProbeBase + probe);
  if (probe == files::kLockProbeNoAccess) {
    if (made_now) (void)files::file_delete(lock_path);
    return kOrdAccessDenied;
  }
  if (held.lockFile == 0) {
    if (const int rc = open_lock_file(lock_path, made_now, held.lockFile);
        rc != 0) {
      return rc;
    }
  }
  const int drive = files::file_drive_number(held.lockFile, lock_path);
  if (drive == -1) {
    set_open_diagnostic(codes::kDiagNoDrive);
    drop_held_files(held);
    return kOrdAccessDenied;
  }
  held.driveNumber = static_cast<int16_t>(drive);
  return 0;
}

// The steps of hold_dataset_files up to the lock file held. Returns 0 or
// its code; the caller drops what is held after a failure.
int find_dataset_files(std::span<const char> name, HeldFiles& held) {
  if (const int rc = probe_memory(); rc != 0) return rc;
  if (files::derive_dataset_names(name, held.names) != 0) {
    set_open_diagnostic(codes::kDiagNoFullPath);
    return kOrdDosError;
  }
  if (const int e = files::file_exists_probe(held.names.data); e != 0) {
    set_open_diagnostic(codes::kDiagDataMissingBase + e);
    return kOrdDosError;
  }
  bool made_now = false;
  if (held.lockFile == 0) {
    if (const int rc = make_missing_lock_file(held.names.lock, made_now);
        rc != 0) {
      set_open_diagnostic(lock_file_diagnostic(rc));
      return rc;
    }
  }
  return hold_lock_file(held, made_now);
}

// Opens the map file of the held dataset. Returns 0, or with nothing held:
// 3 when it is gone (the lock-support probe found it: a kill ended under
// this open, which may be tried again), 18 when out of file handles, else
// 13.
int open_map_file(HeldFiles& held) {
  const HFILE map = files::file_open_held(held.names.map, kDatasetOpenMode);
  if (map != HFILE_ERROR) {
    held.mapFile = static_cast<uint16_t>(map);
    return 0;
  }
  const uint16_t error = files::last_dos_error();
  set_open_diagnostic(codes::kDiagMapOpenBase + error);
  const int rc = error == DOS_ERROR_FILE_NOT_FOUND
                     ? kOrdAccessDenied
                     : with_handle_shortage(kOrdDosError);
  drop_held_files(held);
  return rc;
}

}  // namespace

int make_missing_lock_file(const char* lock_path, bool& made_now) {
  made_now = false;
  const HFILE probe = files::file_open_no_follow(lock_path, files::kOpenProbe);
  if (probe != HFILE_ERROR) {
    (void)files::file_close(probe);
    return 0;
  }
  uint16_t error = files::last_dos_error();
  switch (error) {
    case DOS_ERROR_FILE_NOT_FOUND:
      break;  // made below
    case DOS_ERROR_PATH_NOT_FOUND:
    case DOS_ERROR_TOO_MANY_OPEN_FILES:
    case DOS_ERROR_STOPPED_ON_SYMLINK:
      return kOrdDosError;
    default:
      return 0;  // there, held by another handle or unreadable
  }
  const HFILE file = files::file_create_new(lock_path);
  if (file == HFILE_ERROR) {
    error = files::last_dos_error();
    if (error == DOS_ERROR_FILE_EXISTS) return 0;  // made by another since
    return files::is_held(error) ? kOrdAccessDenied : kOrdDosError;
  }
  (void)files::file_close(file);
  made_now = true;
  return 0;
}

int take_lock_file(const char* lock_path, uint16_t& lock, bool& made_now) {
  lock = 0;
  if (const int rc = make_missing_lock_file(lock_path, made_now); rc != 0) {
    set_open_diagnostic(lock_file_diagnostic(rc));
    return with_handle_shortage(rc);
  }
  return open_lock_file(lock_path, made_now, lock);
}

int probe_memory() {
  const uint16_t probe = GlobalAlloc(GMEM_MOVEABLE, kMemoryProbeBytes);
  if (probe == 0) return kOrdOutOfMemory;
  GlobalFree(probe);
  return 0;
}

int hold_dataset_files(std::span<const char> name, HeldFiles& held,
                       uint16_t lock_file) {
  held = HeldFiles{};
  held.lockFile = lock_file;  // a caller's lock file goes with the rest
  if (const int rc = find_dataset_files(name, held); rc != 0) {
    drop_held_files(held);
    return rc;
  }
  // Only the holder of the lock finishes a compaction's swap or replays
  // a log that a crash left; the swap first, since a log found after it
  // can only be the new files' (file_swap.h).
  if (const int rc = finish_file_swap(held.names); rc != 0) {
    drop_held_files(held);
    return rc;
  }
  if (const int rc = pager::recover_dataset(held.names); rc != 0) {
    drop_held_files(held);
    return rc;
  }
  return open_map_file(held);
}

void drop_held_files(HeldFiles& held) {
  if (held.mapFile != 0) (void)files::file_close(held.mapFile);
  held.mapFile = 0;
  if (held.lockFile != 0) {
    (void)files::file_close(held.lockFile);
    (void)files::file_delete(held.names.lock);
  }
  held.lockFile = 0;
}

}  // namespace recmgr::lifecycle
