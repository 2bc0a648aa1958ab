// recmgr/compact/compact_dataset.h - compaction: a closed dataset
// rewritten with its pages filled, in key order, the new files replacing
// its own in one committed swap. Part of the compaction, the layer between
// the dataset lifecycle and the exports.
//
//   open the dataset deny-all (a crash's log replayed, a swap finished)
//     -> new files NAME.NXD, .NXF, .NXM: every entry copied in key order
//        (copy_entries.h) at the page size asked for, forced to the disk
//     -> the dataset released, its lock file kept: nobody opens it
//     -> the swap committed and done (recmgr/lifecycle/file_swap.h)
//     -> the lock file let go
//
// The new dataset keeps every record and secondary key, the notes area
// (and with it the layout note), the key slot size (the key length), the
// counters of records, modifications, changes and write stamps, and the
// initial and growth pages; its pages are full but for less than one entry
// each, in key order, with at most growthPages - 1 free slots.
#ifndef ORDX_RECMGR_COMPACT_COMPACT_DATASET_H
#define ORDX_RECMGR_COMPACT_COMPACT_DATASET_H

#include <cstdint>
#include <span>

namespace recmgr::compact {

// Compacts the dataset `name` (the host's name, not NUL-terminated) into
// pages of `page_size` bytes, 0 keeping its page size. Returns 0 once the
// new files have replaced the old; or the open's codes (3 when the dataset
// is open anywhere, 13 when it is missing); 13 when a file of the dataset
// is a symbolic link (a rename would replace the link, not the file it
// leads to) or a name of the new files is one (DOS error 681, never
// followed; nothing changed) or holds a file that cannot be deleted; 11
// when the disk or the page map of the new page size has no room; 12; the
// codes of the copy and of commit_file_swap. Before the commit point a
// failure deletes the new files and leaves the dataset as it was; after
// it, the swap record stays and the next open finishes the swap.
// REQUIRES: the frame lock is held; page_size is 0 or a power of two from
// 1024 to 32768.
[[nodiscard]] int compact_dataset(std::span<const char> name,
                                  uint16_t page_size);

}  // namespace recmgr::compact

#endif  // ORDX_RECMGR_COMPACT_COMPACT_DATASET_H
