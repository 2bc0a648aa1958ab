// recmgr/lifecycle/file_swap.h - replacing a dataset's data, first-key and
// map files by the new ones a compaction built beside them, so that no
// crash leaves it half done: the swap record (recmgr/format/swap_format.h)
// is the commit point. Part of the dataset lifecycle, since the open
// finishes a swap that a crash cut short.
//
// Every step runs while the dataset's lock file is held, so nobody opens
// the dataset meanwhile:
//
//   - the new files: NAME.NXD, .NXF and .NXM are made (never over
//     anything, never through a symbolic link), written and forced to the
//     disk, and their directory is committed (the compaction does this);
//   - the commit: commit_file_swap makes the swap record NAME.OXC the same
//     way, writes and forces it and commits the directory; from then on
//     the swap is committed;
//   - the renames: each new file is renamed over the dataset's file of its
//     letter (a rename replaces a name in one step), the directory is
//     committed, then the record is deleted and the directory committed
//     again.
//
// A crash before the record is whole on the disk leaves the dataset's
// files as they were: an open ignores new files without a record, and a
// record cut short commits nothing (finish_file_swap deletes it and the
// new files); the next compaction, kill or create removes what is left. A
// crash from then on leaves the record, and the next open does the renames
// of the new files still there before it reads anything: the three files are
// then all the new ones.
#ifndef ORDX_RECMGR_LIFECYCLE_FILE_SWAP_H
#define ORDX_RECMGR_LIFECYCLE_FILE_SWAP_H

#include "recmgr/files/dataset_names.h"
#include "recmgr/format/swap_format.h"

namespace recmgr::lifecycle {

// The renames of a swap a crash interrupted, run by every open once it holds
// the lock file. With a whole record at NAME.OXC: checks that each new
// file still there has the length the record gives, renames each over the
// dataset's file, commits the directory, deletes the record and commits
// again. With a record cut short: deletes it and the new files. Without a
// record: nothing. Returns 0, or with the open diagnostic set: 13 (220:
// the record or a new file is a symbolic link, never followed; nothing is
// changed), 8 (221: a new file's length is not the record's; nothing is
// changed), 14 (222: the record cannot be read), 13 (222: a rename, a
// delete or a directory commit failed). After a failure the record stays
// for the next open.
// REQUIRES: the caller holds the dataset's lock file.
[[nodiscard]] int finish_file_swap(const files::DatasetNames& names);

// The commit and the renames: the swap record naming the lengths in `record`, then the
// renames. Returns 0 once the new files have replaced the dataset's. A
// failure before the record is surely on the disk deletes it again: 13
// (its name is taken, by a symbolic link or a file, which is left alone;
// or the directory cannot be committed), 11 (no room for it), 14 (it
// cannot be written or forced). `committed` is set once the record is on
// the disk, or cannot be taken back: the new files belong to it then, and
// only a finish may touch them; a failure after that (13, a rename, delete
// or directory commit) leaves the record for the next open to finish.
// REQUIRES: the caller holds the dataset's lock file; the new files are made, with
// the new files closed and no swap record there.
[[nodiscard]] int commit_file_swap(const files::DatasetNames& names,
                                   const format::SwapRecord& record,
                                   bool& committed);

// Removes the new files an earlier compaction left before its commit
// point (or this one, after a failure before it). Returns 0; 13 when a
// name is a symbolic link (DOS error 681; never followed, and nothing is
// deleted then) or a file there cannot be deleted.
// REQUIRES: the caller holds the dataset's lock file, and no swap record
// is there.
[[nodiscard]] int remove_new_files(const files::SwapNames& swap);

// Deletes a swap record and the new files, whatever they hold: a kill
// removes the dataset, and a create must never meet a swap a former
// dataset of its name left. Returns 0, or 13 when one of them is there
// and cannot be deleted.
[[nodiscard]] int discard_file_swap(const files::DatasetNames& names);

}  // namespace recmgr::lifecycle

#endif  // ORDX_RECMGR_LIFECYCLE_FILE_SWAP_H
