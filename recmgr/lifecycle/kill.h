// recmgr/lifecycle/kill.h - deleting the files of a dataset that
// nobody holds open. Part of the dataset lifecycle.
#ifndef ORDX_RECMGR_LIFECYCLE_KILL_H
#define ORDX_RECMGR_LIFECYCLE_KILL_H

#include <span>

namespace recmgr::lifecycle {

// Deletes the data, first-key and map files of the dataset `name` (the
// host's name, not NUL-terminated) while holding its lock file, with a log
// a crash left and a compaction's new files and swap record, then the
// lock file itself (made for the purpose when it was missing). Returns 0;
// 13 when the name gives no full path, any delete fails, or the directory's
// entries cannot then be committed to the disk (the others are
// still deleted: a dataset without first-key file gives 13 with its other
// files gone); 3 when the dataset is open somewhere (nothing is deleted,
// and a lock file made by this call is removed again); 18 in place of a
// failure when the DOS extended error is then 4.
// REQUIRES: the frame lock is held.
[[nodiscard]] int delete_dataset_files(std::span<const char> name);

}  // namespace recmgr::lifecycle

#endif  // ORDX_RECMGR_LIFECYCLE_KILL_H
