// recmgr/lifecycle/open_files.cc - the probes and holds that begin an
// open. Part of the dataset lifecycle.
#include "recmgr/lifecycle/open_files.h"

#include "include/ordxhost.h"
#include "recmgr/codes/open_diagnostic.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/files/file_access.h"
#include "recmgr/files/file_probes.h"
#include "recmgr/lifecycle/handle_shortage.h"
#include "recmgr/pager/recovery.h"

namespace recmgr::lifecycle {

namespace {

using codes::set_open_diagnostic;

// DOS errors of a file that another handle holds.
constexpr uint16_t kDosSharingViolation = 32;
constexpr uint16_t kDosLockViolation = 33;

// Holds the lock file and learns its drive. Returns 0, or 3 (the dataset is
// open elsewhere, or the drive is unknown) with nothing held.
int hold_lock_file(HeldFiles& held, bool made_now) {
  const char* lock_path = held.names.lock;
  const int probe = files::lock_support_probe(held.names.map);
  set_open_diagnostic(codes::kDiagLockProbeBase + probe);
  const HFILE lock = probe == files::kLockProbeNoAccess
                         ? HFILE_ERROR
                         : files::file_open(lock_path, kDatasetOpenMode);
  if (lock == HFILE_ERROR) {
    if (probe != files::kLockProbeNoAccess) {
      set_open_diagnostic(codes::kDiagLockFileHeld);
    }
    if (made_now) (void)files::file_delete(lock_path);
    return kOrdAccessDenied;
  }
  held.lockFile = static_cast<uint16_t>(lock);
  const int drive = files::file_drive_number(lock, lock_path);
  if (drive == -1) {
    set_open_diagnostic(codes::kDiagNoDrive);
    drop_held_files(held);
    return kOrdAccessDenied;
  }
  held.driveNumber = static_cast<int16_t>(drive);
  return 0;
}

}  // namespace

int make_missing_lock_file(const char* lock_path, bool& made_now) {
  made_now = false;
  if (files::file_exists_probe(lock_path) == 0) return 0;
  const HFILE file = files::file_create(lock_path, 0);
  if (file == HFILE_ERROR) {
    const uint16_t error = files::last_dos_error();
    return error == kDosSharingViolation || error == kDosLockViolation
               ? kOrdAccessDenied
               : kOrdDosError;
  }
  (void)files::file_close(file);
  made_now = true;
  return 0;
}

int probe_memory() {
  const uint16_t probe = GlobalAlloc(GMEM_MOVEABLE, kMemoryProbeBytes);
  if (probe == 0) return kOrdOutOfMemory;
  GlobalFree(probe);
  return 0;
}

int hold_dataset_files(std::span<const char> name, HeldFiles& held) {
  held = HeldFiles{};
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
  if (const int rc = make_missing_lock_file(held.names.lock, made_now);
      rc != 0) {
    set_open_diagnostic(rc == kOrdAccessDenied ? codes::kDiagLockFileHeld
                                               : codes::kDiagLockFileNotMade);
    return rc;
  }
  if (const int rc = hold_lock_file(held, made_now); rc != 0) return rc;
  // Only the holder of the lock replays a log that a crash left.
  if (const int rc = pager::recover_dataset(held.names); rc != 0) {
    set_open_diagnostic(codes::kDiagLogReplay);
    drop_held_files(held);
    return rc;
  }
  const HFILE map = files::file_open_held(held.names.map, kDatasetOpenMode);
  if (map == HFILE_ERROR) {
    set_open_diagnostic(codes::kDiagMapOpenBase + files::last_dos_error());
    const int rc = with_handle_shortage(kOrdDosError);
    drop_held_files(held);
    return rc;
  }
  held.mapFile = static_cast<uint16_t>(map);
  return 0;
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
