// recmgr/compact/new_dataset.h - the dataset a compaction builds beside
// the one it compacts: its three new files made, and a control block over
// them for the page engine to fill. Part of the compaction.
//
// The block has no pager and so no log: the engine's writes go straight
// into the new files. Nothing needs a log there, since a crash before the
// swap is committed throws the new files away (recmgr/lifecycle/
// file_swap.h), and the finish forces them to the disk before the commit.
#ifndef ORDX_RECMGR_COMPACT_NEW_DATASET_H
#define ORDX_RECMGR_COMPACT_NEW_DATASET_H

#include <cstdint>

#include "recmgr/files/control_block.h"
#include "recmgr/files/dataset_names.h"
#include "recmgr/format/header.h"
#include "recmgr/format/swap_format.h"

namespace recmgr::compact {

class NewDataset {
 public:
  NewDataset() = default;
  // Lets go of whatever is still held: the block detached and freed, the
  // files closed (the caller deletes them after a failure).
  ~NewDataset();
  NewDataset(const NewDataset&) = delete;
  NewDataset& operator=(const NewDataset&) = delete;

  // Makes the files at the new names of `swap` (never over anything, never
  // through a symbolic link): a data file of one empty page, a first-key
  // file of one zero slot and a map file of `header` and a page map naming
  // page 1; then the block over them, attached, its cursor before the first
  // entry. Returns 0; 13 when a file cannot be made (its name is taken:
  // DOS error 80); 11 or 14 when a write fails (11: the disk is full); 12
  // when memory is missing; an attach code.
  // REQUIRES: header.pageCount is 1 and header.freePages 0; the frame lock
  // is held.
  [[nodiscard]] int make(const files::SwapNames& swap,
                         const format::HeaderFields& header);

  // The attached block. REQUIRES: make() returned 0 and finish() was not
  // called.
  files::ControlBlock& block() { return *block_; }

  // Writes back what the block holds (detach), forces the three files to
  // the disk and closes them. Returns 0 with their lengths in `record`,
  // or the detach's code, 14 (a commit or a length failed).
  [[nodiscard]] int finish(format::SwapRecord& record);

 private:
  void release();

  uint16_t handle_ = 0;
  files::ControlBlock* block_ = nullptr;  // while attached
};

}  // namespace recmgr::compact

#endif  // ORDX_RECMGR_COMPACT_NEW_DATASET_H
