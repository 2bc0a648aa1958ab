// recmgr/files/file_probes.h - what create, open, kill and compaction ask
// about files before they use them: full names, existence, symbolic links,
// byte-range locking, drives and free space. Part of the file layer.
#ifndef ORDX_RECMGR_FILES_FILE_PROBES_H
#define ORDX_RECMGR_FILES_FILE_PROBES_H

#include <cstdint>
#include <span>

#include "platform/files.h"

namespace recmgr::files {

// Writes the full path of `name` (a relative name is joined to the current
// directory; letter case kept) into `out`, NUL-terminated. Returns 1 when a
// name came out, 0 when none did: the name is empty after the parse, or the
// full path with its NUL does not fit `out` (then nothing is cut: `out` is
// all zeros). REQUIRES: `name` is NUL-terminated.
[[nodiscard]] int full_path_of(const char* name, std::span<char> out);

// Tries to open the file read/write deny all (under the retry rule). Returns
// 0 when the file exists, even when another handle holds it (the errors 5,
// 32, 33, 36, 65, 71 and 80 mean it is there); otherwise the DOS extended
// error (2 no file, 3 no directory, ...). Leaves no handle open.
[[nodiscard]] int file_exists_probe(const char* path);

// What stands at a name, looked at without following a symbolic link.
struct NameState {
  enum Kind {
    kMissing,     // nothing (DOS error 2 or 3)
    kLink,        // a symbolic link, dangling or not
    kFile,        // a file that opens for reading
    kUnreadable,  // something that does not (a directory, no access)
  };
  Kind kind = kMissing;
  int64_t length = -1;  // a file's length; -1 when it cannot be learnt
};

// Opens `path` read only, deny none, never through a symbolic link, and
// tells what is there. Leaves no handle open.
[[nodiscard]] NameState look_at_name(const char* path);

// Results of lock_support_probe.
inline constexpr int kLockProbeNoAccess = 0;   // cannot open, or remote and
                                               // no locking
inline constexpr int kLockProbeWorks = 1;      // byte 0 locked and unlocked
inline constexpr int kLockProbeBusy = 2;       // byte 0 held by someone else
inline constexpr int kLockProbeNoLocking = 3;  // local, no range locks

// Opens the file read only deny none (one attempt), locks and unlocks its
// byte 0. Returns one of the kLockProbe values; leaves no handle or lock.
[[nodiscard]] int lock_support_probe(const char* path);

// Locks (operation 0) or unlocks (operation 1) `length` bytes at `offset`,
// each given as a high and a low 16-bit word: a write lock on a handle open
// for writing, a read lock on a read-only one. Returns 0, or the DOS error
// (33 a conflicting lock, 1 no range locks on this file system, 6 bad
// handle). Reached by hosts through the library's ordinal 19.
uint16_t region_lock(uint16_t file, uint16_t offset_high, uint16_t offset_low,
                     uint16_t length_high, uint16_t length_low,
                     uint16_t operation);

// The drive of a file: 1 to 26 for a path that starts with a letter and ':'
// (the handle is not used then); otherwise -1 for handle 0 or a handle the
// platform cannot test, else 3, the drive of every other file, local or
// remote. `path` may be null.
[[nodiscard]] int file_drive_number(HFILE file, const char* path);

// The drive every file without a drive letter is on.
inline constexpr int kDefaultDrive = 3;

// Free bytes in the file system that holds the directory of `path` (a file
// of the dataset; a name without '/' means the current directory),
// saturating at 0xFFFFFFFF. 0 when it cannot be measured or the path does
// not fit a path buffer. REQUIRES: `path` is NUL-terminated.
[[nodiscard]] uint32_t free_space_of(const char* path);

// Commits the entries of the directory that holds `path` (a file of the
// dataset), so that files made or deleted there stay so after a power
// loss. Returns 0, or -1 (last_dos_error says why; the path does not fit a
// path buffer: 13's DOS error 3). REQUIRES: `path` is NUL-terminated.
[[nodiscard]] int commit_directory_of(const char* path);

}  // namespace recmgr::files

#endif  // ORDX_RECMGR_FILES_FILE_PROBES_H
