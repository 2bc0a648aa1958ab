// recmgr/lifecycle/commit_files.h - forcing the directory of a dataset
// made or removed to the disk, so that its files' existence survives a
// power loss (an open dataset's files are forced by its pager's
// checkpoints). Part of the dataset lifecycle.
#ifndef ORDX_RECMGR_LIFECYCLE_COMMIT_FILES_H
#define ORDX_RECMGR_LIFECYCLE_COMMIT_FILES_H

#include <span>

namespace recmgr::lifecycle {

// Commits the entries of the directory that holds the dataset `name`, after
// its files were made or deleted. Returns 0, or 13 (ORD_DOS_ERROR) when the
// name gives no files or the commit fails.
[[nodiscard]] int commit_dataset_directory(std::span<const char> name);

}  // namespace recmgr::lifecycle

#endif  // ORDX_RECMGR_LIFECYCLE_COMMIT_FILES_H
