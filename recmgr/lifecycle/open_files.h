// recmgr/lifecycle/open_files.h - the first half of an open: making
// sure nobody else has the dataset, then holding its lock file and opening
// its map file. Part of the dataset lifecycle.
#ifndef ORDX_RECMGR_LIFECYCLE_OPEN_FILES_H
#define ORDX_RECMGR_LIFECYCLE_OPEN_FILES_H

#include <cstdint>
#include <span>

#include "recmgr/files/dataset_names.h"

namespace recmgr::lifecycle {

// What hold_dataset_files leaves open for the open to take over.
struct HeldFiles {
  files::DatasetNames names;
  uint16_t lockFile = 0;    // the lock file, open read/write deny all
  uint16_t mapFile = 0;     // the map file, open read/write deny all
  int16_t driveNumber = 0;  // the drive of the lock file
};

// The open mode of every file of an open dataset: read/write, deny all.
inline constexpr int kDatasetOpenMode = 0x12;
// The size of the memory probe that precedes creates and opens.
inline constexpr uint32_t kMemoryProbeBytes = 65500;

// Allocates and frees a moveable block of 65,500 bytes. Returns 0, or 12
// when it cannot be had.
[[nodiscard]] int probe_memory();

// Creates the lock file `lock_path` when no file of that name exists; a
// lock file is never made or opened through a symbolic link. Returns 0 and
// whether it was made now; 3 when the make is refused because another
// handle holds the file (it appeared between the probe and the make: the
// dataset is being opened or closed elsewhere, and the caller may try
// again); or 13 when it is missing and cannot be made, or when the name is
// a symbolic link (dangling or not; DOS error 681 then, and nothing is made
// or touched where it points).
[[nodiscard]] int make_missing_lock_file(const char* lock_path, bool& made_now);

// What a create does before it makes a dataset's files: the lock file made
// when missing and held, read/write deny all, never through a symbolic
// link, so that no open or kill meets the files half made. Returns 0 with
// the handle in `lock` and whether the file was made now; 3 (open
// diagnostic 4: another open or kill holds it, or it went again; one made
// now is deleted again); 13 (diagnostic 8, or 209 when the name is a
// symbolic link); 18 in place of 13 when out of file handles.
[[nodiscard]] int take_lock_file(const char* lock_path, uint16_t& lock,
                                 bool& made_now);

// The files of the dataset `name` (the host's name, not NUL-terminated):
// the memory probe; the names; the data file's existence; the lock file,
// created when missing; the lock-support probe on the map file; the lock
// file held and its drive; a compaction's swap finished (file_swap.h) and
// a log replayed (recovery.h); the map file opened. With `lock_file`
// non-zero the caller holds the lock file already (take_lock_file) and
// hands it over: it is neither made nor opened, and after a failure it is
// closed and deleted like one this call held. Sets the open diagnostic at
// each step (201, 1000 + e, 8 or 209, 100 + p, 4 or 209, 5, 220 to 222,
// 204 to 210, 9000 + e). Returns 0 with both files held in `held`, or: 12
// (memory), 13 (no full path, no data file, lock file cannot be made, lock
// file a symbolic link), 3 (the dataset is open elsewhere: probe 0 or the
// lock file is held; the lock file's drive is unknown; the map file went
// after the probe found it: a kill ended under the open), the codes of
// finish_file_swap and recover_dataset, 13 or 18 (the map file cannot be
// opened; 18 when out of file handles). After a failure nothing is held,
// and a lock file made or held by this call is deleted again.
[[nodiscard]] int hold_dataset_files(std::span<const char> name,
                                     HeldFiles& held, uint16_t lock_file = 0);

// Closes the files of `held` and deletes the lock file (a lock file held
// by this process is stale once closed). Leaves both handles 0.
void drop_held_files(HeldFiles& held);

}  // namespace recmgr::lifecycle

#endif  // ORDX_RECMGR_LIFECYCLE_OPEN_FILES_H
