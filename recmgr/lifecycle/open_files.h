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

// Creates the lock file `lock_path` when it does not exist. Returns 0 and
// whether it was made now; 3 when the make is refused because another
// handle holds the file (it appeared between the probe and the make: the
// dataset is being opened or closed elsewhere, and the caller may try
// again); or 13 when it is missing and cannot be made.
[[nodiscard]] int make_missing_lock_file(const char* lock_path, bool& made_now);

// The files of the dataset `name` (the host's name, not NUL-terminated):
// the memory probe; the names; the data file's existence; the lock file,
// created when missing; the lock-support probe on the map file; the lock
// file held and its drive; the map file opened. Sets the open diagnostic
// at each step (201, 1000 + e, 8, 100 + p, 4, 5, 9000 + e). Returns 0 with
// both files held in `held`, or: 12 (memory), 13 (no full path, no data
// file, lock file cannot be made), 3 (the dataset is open elsewhere: probe
// 0 or the lock file is held; the lock file's drive is unknown), 13 or 18
// (the map file cannot be opened; 18 when out of file handles). After a
// failure nothing is held, and a lock file made or held by this call is
// deleted again.
[[nodiscard]] int hold_dataset_files(std::span<const char> name,
                                     HeldFiles& held);

// Closes the files of `held` and deletes the lock file (a lock file held
// by this process is stale once closed). Leaves both handles 0.
void drop_held_files(HeldFiles& held);

}  // namespace recmgr::lifecycle

#endif  // ORDX_RECMGR_LIFECYCLE_OPEN_FILES_H
