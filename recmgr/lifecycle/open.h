// recmgr/lifecycle/open.h - opening a dataset: from its files to a
// control block with its files held, its header checked and its layout
// loaded. Part of the dataset lifecycle.
//
//   closed --hold_dataset_files--> files held --make block, read and check
//   header--> block made --attach, first-page check, detach--> open
//   (every failure on the way releases what was taken: nothing stays held)
#ifndef ORDX_RECMGR_LIFECYCLE_OPEN_H
#define ORDX_RECMGR_LIFECYCLE_OPEN_H

#include <cstdint>
#include <span>

namespace recmgr::lifecycle {

// Opens the files of the dataset `name` (the host's name, not
// NUL-terminated) and makes its control block (open mode read/write deny
// all, writable, `cache_setting` as the first-key cache setting). An older
// header is upgraded (notesCapacity 1012, recordCount the number of stored
// records, written back before the call returns), a page map found away
// from offset 1068 is moved there, and physical page 1 is compared with
// first-key slot 1. A non-zero `lock_file` is the dataset's lock file,
// which the caller holds and hands over (hold_dataset_files). Returns 0
// with the new handle in `handle` (the dataset is detached and remembered
// for the close at exit), or: the codes of
// hold_dataset_files (12, 13, 3, 18); 12 (no control block); 14 (the
// header cannot be read, or the map file's size found); 8 (a header that
// check_header refuses); the attach's lastError, 886 or 887; 1001 to 1004
// (page 1 or slot 1 cannot be read); a code of the cursor (goto_first) or of
// the record count; the detach's code. A failure after the files were held
// becomes 18 when the DOS extended error is 4. After a failure `handle` is
// 0 and nothing stays open, held or allocated.
// REQUIRES: the frame lock is held.
[[nodiscard]] int open_dataset_files(std::span<const char> name,
                                     uint16_t cache_setting, uint16_t& handle,
                                     uint16_t lock_file = 0);

// The open of a host's dataset: open_dataset_files with the default cache
// setting, then the layout note read (its value bounded by the note's
// 256-byte buffer) and loaded with load_layout; a dataset without one is
// open without a layout. Returns 0 with the detached dataset's handle, or
// the code of open_dataset_files; of an attach (its lastError, 885 when the
// block cannot be locked); of read_note or load_layout; of the detach. On
// any failure the dataset is released again and `handle` is 0.
// REQUIRES: the frame lock is held.
[[nodiscard]] int open_dataset(std::span<const char> name, uint16_t& handle);

}  // namespace recmgr::lifecycle

#endif  // ORDX_RECMGR_LIFECYCLE_OPEN_H
