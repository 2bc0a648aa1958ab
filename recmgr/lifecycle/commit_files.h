// recmgr/lifecycle/commit_files.h - forcing an open dataset's files, and
// the directory of a dataset made or removed, to the disk, so that what a
// flush or close wrote survives a power loss. Part of the dataset
// lifecycle.
#ifndef ORDX_RECMGR_LIFECYCLE_COMMIT_FILES_H
#define ORDX_RECMGR_LIFECYCLE_COMMIT_FILES_H

#include <span>

#include "recmgr/files/control_block.h"

namespace recmgr::lifecycle {

// Commits the data, first-key and map files of `cb` that are open (a
// dataset opened read-only has nothing to commit). Returns 0, or 14
// (ORD_DISK_ERROR) when a commit fails; the others are still made.
[[nodiscard]] int commit_dataset_files(const files::ControlBlock& cb);

// Commits the entries of the directory that holds the dataset `name`, after
// its files were made or deleted. Returns 0, or 13 (ORD_DOS_ERROR) when the
// name gives no files or the commit fails.
[[nodiscard]] int commit_dataset_directory(std::span<const char> name);

}  // namespace recmgr::lifecycle

#endif  // ORDX_RECMGR_LIFECYCLE_COMMIT_FILES_H
