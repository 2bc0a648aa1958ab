// recmgr/lifecycle/kill.cc - deleting a dataset's files. Part of the
// dataset lifecycle.
#include "recmgr/lifecycle/kill.h"

#include "recmgr/codes/return_codes.h"
#include "recmgr/files/dataset_names.h"
#include "recmgr/files/file_access.h"
#include "recmgr/files/file_probes.h"
#include "recmgr/lifecycle/commit_files.h"
#include "recmgr/lifecycle/file_swap.h"
#include "recmgr/lifecycle/handle_shortage.h"
#include "recmgr/lifecycle/open_files.h"
#include "recmgr/pager/recovery.h"

namespace recmgr::lifecycle {

namespace {

// Deletes the three files in order, then a log a crash left and what a
// compaction left; 13 when any delete fails.
int delete_three(const files::DatasetNames& names) {
  int result = 0;
  for (const char* path : {names.data, names.index, names.map}) {
    if (files::file_delete(path) == -1) result = kOrdDosError;
  }
  if (pager::delete_log(names) != 0) result = kOrdDosError;
  if (discard_file_swap(names) != 0) result = kOrdDosError;
  return result;
}

}  // namespace

int delete_dataset_files(std::span<const char> name) {
  files::DatasetNames names;
  if (files::derive_dataset_names(name, names) != 0) return kOrdDosError;
  bool made_now = false;
  (void)make_missing_lock_file(names.lock, made_now);
  if (files::lock_support_probe(names.lock) == files::kLockProbeNoAccess) {
    if (made_now) (void)files::file_delete(names.lock);
    return kOrdAccessDenied;
  }
  // Never through a symbolic link at the lock file's name.
  const HFILE lock = files::file_open_no_follow(names.lock, kDatasetOpenMode);
  if (lock == HFILE_ERROR) {
    const int result = files::last_dos_error() == DOS_ERROR_STOPPED_ON_SYMLINK
                           ? kOrdDosError
                           : with_handle_shortage(kOrdAccessDenied);
    if (made_now) (void)files::file_delete(names.lock);
    return result;
  }
  int result = delete_three(names);
  (void)files::file_close(lock);
  if (files::file_delete(names.lock) == -1) result = kOrdDosError;
  if (result == 0) result = commit_dataset_directory(name);
  return with_handle_shortage(result);
}

}  // namespace recmgr::lifecycle
