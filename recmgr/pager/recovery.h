// recmgr/pager/recovery.h - bringing a dataset's files up to its log before
// an open, and removing a log. Part of the pager.
#ifndef ORDX_RECMGR_PAGER_RECOVERY_H
#define ORDX_RECMGR_PAGER_RECOVERY_H

#include "recmgr/files/dataset_names.h"

namespace recmgr::pager {

// When the dataset has a log, replays its whole records in order into the
// data, first-key and map files (a torn record at its end and anything
// after it are dropped; entries for a missing first-key file are skipped),
// forces the files to the disk, deletes the log and commits the directory.
// Returns 0 (also when there is no log), or kOrdDiskError (14) when the log
// cannot be read or a file cannot be written or forced; the log then
// stays for the next try. REQUIRES: the caller holds the dataset's lock
// file, so no other process has it open.
[[nodiscard]] int recover_dataset(const files::DatasetNames& names);

// Deletes the dataset's log, if any. Returns 0, or kOrdDosError (13) when
// it exists and cannot be deleted.
[[nodiscard]] int delete_log(const files::DatasetNames& names);

}  // namespace recmgr::pager

#endif  // ORDX_RECMGR_PAGER_RECOVERY_H
