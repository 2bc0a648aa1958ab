// recmgr/pager/recovery.h - bringing a dataset's files up to its log before
// an open, and removing a log. Part of the pager.
#ifndef ORDX_RECMGR_PAGER_RECOVERY_H
#define ORDX_RECMGR_PAGER_RECOVERY_H

#include "recmgr/files/dataset_names.h"

namespace recmgr::pager {

// When the dataset has a log, judges it against the files (log_state.h).
// A log of the files is replayed: unless it carries one, the mark of the
// state it takes the files to is appended and forced first; then its whole
// records are applied in order into the data, first-key and map files (a
// torn record at its end and anything after it are dropped; entries for a
// missing first-key file are skipped), the files are forced to the disk,
// the log deleted and the directory committed. A log with no whole record
// is deleted. Returns 0 (also when there is no log), or with the open
// diagnostic set: kOrdBadFile (8) for a log that does not belong to the
// files, nothing written (205 another dataset's log, 206 a log older than
// the files, 207 a log newer than the files); kOrdDiskFull (11, diagnostic
// 208) when the disk has no room for the mark or the replay; kOrdDiskError
// (14, diagnostic 204) when the log or a file cannot be read, written or
// forced; kOrdDosError (13, diagnostic 210) when the log's name is a
// symbolic link, which is never followed. After a failure the log stays, and
// the next open goes on from where this one stopped. REQUIRES: the caller holds
// the dataset's lock file, so no other process has it open.
[[nodiscard]] int recover_dataset(const files::DatasetNames& names);

// Deletes the dataset's log, if any. Returns 0, or kOrdDosError (13) when
// it exists and cannot be deleted.
[[nodiscard]] int delete_log(const files::DatasetNames& names);

}  // namespace recmgr::pager

#endif  // ORDX_RECMGR_PAGER_RECOVERY_H
