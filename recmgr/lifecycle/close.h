// recmgr/lifecycle/close.h - closing a dataset: everything written
// back, every file closed, the lock file deleted, every buffer and the
// control block freed. Part of the dataset lifecycle.
//
// A close releases whatever fails on the way: the first failure is its
// result, and nothing stays open or allocated afterwards. The one
// exception is a dataset that failed (pager.h) whose log could not be
// written safe again: it holds the only copy of acknowledged calls, so it
// stays open and remembered, and a later close tries again.
//
//                     close_dataset: page, header and map
//   open               written, files closed, lock file          closed
//   (files held,       deleted, buffers freed                    (no file, no
//   buffers may be  -------------------------------------------> buffer; the
//   dirty)                                                       block stays)
//                                                                     |
//                               release_dataset: frees the block      v
//                                                                    gone
#ifndef ORDX_RECMGR_LIFECYCLE_CLOSE_H
#define ORDX_RECMGR_LIFECYCLE_CLOSE_H

#include <cstdint>

namespace recmgr::lifecycle {

// Closes the dataset of the control block `handle`, attached or not:
// attaches it, writes a dirty page (write_page) and, when headerDirty, the
// header and the page map; commits the files of a writable dataset to the
// disk (commit_files.h); closes the data, map and first-key files (the
// seek to each end that precedes a close is kept), closes the lock file and
// deletes it; frees the page buffer, page map, first-key cache and key
// descriptors. When the attach fails nothing can be written, but every
// file still open is closed and every buffer freed all the same. Returns
// the first failure: 4 for handle 0, a block that is no control block
// (nothing is touched then) or a failed attach; the code of write_page;
// 14 for a failed header, map or seek write or a failed commit. The block
// itself is left.
[[nodiscard]] int close_dataset(uint16_t handle);

// close_dataset, then frees the control block. Only blocks made by
// open_dataset_files (remembered in dataset_registry.h) are released: any
// other handle, 0 included, gives 4 and is left alone. Returns the code of
// close_dataset; the handle is invalid afterwards unless it is still
// remembered (the exception above, with 14). A
// remembered block that cannot even be locked gives 4 and stays
// remembered, so that release_every_dataset tries it again.
// REQUIRES: the frame lock is held.
[[nodiscard]] int release_dataset(uint16_t handle);

// release_dataset for a caller that goes on working on the dataset's
// files with nobody let in (a compaction): the lock file is neither closed
// nor deleted, and its handle goes to `lock`; the caller closes it and
// deletes the file. A dataset that stays open (the exception above) keeps
// its lock file, and `lock` is 0. Returns release_dataset's code.
// REQUIRES: the frame lock is held.
[[nodiscard]] int release_dataset_keeping_lock(uint16_t handle, uint16_t& lock);

// Releases every dataset the lifecycle made and has not released, whichever
// task opened it: the close at library unload and process exit. Returns 0
// or the first failure of a release.
// REQUIRES: the frame lock is held.
[[nodiscard]] int release_every_dataset();

}  // namespace recmgr::lifecycle

#endif  // ORDX_RECMGR_LIFECYCLE_CLOSE_H
