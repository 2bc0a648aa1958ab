// platform/share_locks.h - opening and deleting files under DOS share modes,
// built on flock(2) locks, which belong to the open file description and so
// conflict between two opens in one process as between processes.
// Internal to the platform layer.
#ifndef ORDX_PLATFORM_SHARE_LOCKS_H
#define ORDX_PLATFORM_SHARE_LOCKS_H

namespace platform {

// How an open shares its file. A deny-all open holds an exclusive lock, a
// deny-none open a shared one: a deny-all file cannot be opened again by
// anyone, and a file that anyone has open cannot be opened deny-all.
enum class ShareMode { kDenyNone, kDenyAll };

// Opens `path` with `flags` (O_RDONLY, O_WRONLY or O_RDWR, optionally
// O_CREAT, O_EXCL and O_NOFOLLOW, never O_TRUNC) and takes the share lock.
// Returns the descriptor (close-on-exec; the caller owns it) or -1 with the
// extended error: 2 no file, 3 no directory, 4 too many open files, 5
// access denied or not a regular file, 32 the share mode conflicts with
// another open, 80 the name exists (O_EXCL), 681 the name is a symbolic
// link (O_NOFOLLOW).
// On a file system without flock the open goes ahead unshared, so the
// file stays usable there, only unguarded against other opens.
[[nodiscard]] int open_shared(const char* path, int flags, ShareMode share);

// Deletes `path` unless someone has it open, whatever the share mode: a
// held file gives 32 (sharing violation), so that no holder is left with
// a nameless file that a new file of the same name would not be kept from.
// Returns 0, or -1 with the extended error (2, 3, 5, 32, ...).
[[nodiscard]] int delete_unshared(const char* path);

}  // namespace platform

#endif  // ORDX_PLATFORM_SHARE_LOCKS_H
