// recmgr/files/file_access.h - every file call of the record manager goes
// through these: the platform's file functions with the retry rule. Bottom
// of the record manager's file layer; it knows nothing of pages.
//
// Retry rule: a failed call is made once more, at once, when the thread's
// DOS extended error is 32 or above (sharing and lock violations and every
// higher code), so that a passing conflict with another program does not
// fail an operation. Errors below 32 (file or path not found, too many open
// files, access denied, bad handle, general failure) end the call at the
// first attempt. After a failure last_dos_error() says why.
#ifndef ORDX_RECMGR_FILES_FILE_ACCESS_H
#define ORDX_RECMGR_FILES_FILE_ACCESS_H

#include <cstdint>

#include "platform/dos.h"
#include "platform/files.h"

namespace recmgr::files {

// Open modes the record manager uses.
inline constexpr int kOpenExclusive = 0x12;  // read/write, deny all
inline constexpr int kOpenShared = 0x02;     // read/write, deny none
inline constexpr int kOpenProbe = 0x40;      // read only, deny none

// Seek origins.
inline constexpr int kSeekStart = 0;
inline constexpr int kSeekCurrent = 1;
inline constexpr int kSeekEnd = 2;

// The first DOS extended error that the retry rule retries.
inline constexpr uint16_t kFirstRetriedError = DOS_ERROR_SHARING_VIOLATION;

// True when the DOS extended error says the file or its folder is not
// there.
constexpr bool is_missing(uint16_t error) {
  return error == DOS_ERROR_FILE_NOT_FOUND || error == DOS_ERROR_PATH_NOT_FOUND;
}

// True when the DOS extended error says another handle holds the file or a
// range of it.
constexpr bool is_held(uint16_t error) {
  return error == DOS_ERROR_SHARING_VIOLATION ||
         error == DOS_ERROR_LOCK_VIOLATION;
}

// Opens an existing file with `mode`. Returns the handle (non-zero), or -1.
// The caller owns the handle and closes it with file_close.
[[nodiscard]] HFILE file_open(const char* path, int mode);

// file_open for the holder of a dataset's lock file opening one of its
// files: nobody else may hold them then, so a sharing or lock violation
// (32, 33) can only be another program's passing probe, and the open is
// tried again for up to about 100 ms before it fails.
[[nodiscard]] HFILE file_open_held(const char* path, int mode);

// Creates or truncates a file, open read/write deny none; `attribute` is 0.
// Returns the handle, or -1. The caller owns the handle.
[[nodiscard]] HFILE file_create(const char* path, int attribute);

// file_open for a file that must never be reached through a symbolic
// link: a name that is one (dangling or not) is not opened, -1 with DOS
// error 681 (DOS_ERROR_STOPPED_ON_SYMLINK); nothing it points to is
// touched.
[[nodiscard]] HFILE file_open_no_follow(const char* path, int mode);

// Makes a new, empty file, open read/write deny none, and never follows a
// symbolic link: when the name exists (a file, a symbolic link dangling or
// not, anything) the call fails with DOS error 80 and nothing is made or
// touched. Returns the handle, or -1; the caller owns the handle. One
// attempt only, outside the retry rule: a second attempt could only find
// the name taken, by the file the first one made.
[[nodiscard]] HFILE file_create_new(const char* path);

// Closes a handle. Returns 0, or -1.
int file_close(HFILE file);

// Moves the position (origin kSeekStart, kSeekCurrent or kSeekEnd).
// Returns the new position, or -1.
[[nodiscard]] int32_t file_seek(HFILE file, int32_t offset, int origin);

// Reads up to `count` bytes at the position into `buffer`. Returns the
// count read (short at the end of the file, which is no failure here), or
// -1. The position is recorded first (-1 when that fails) and restored
// before the retry, so the retry reads the same bytes.
// REQUIRES: `buffer` holds `count` bytes; count < 0xFFFF.
[[nodiscard]] int file_read(HFILE file, void* buffer, uint16_t count);

// Writes `count` bytes from `buffer` at the position; a count of 0 sets the
// file's length to the position. Returns the count written, or -1; the
// position is restored before the retry as for file_read.
// REQUIRES: `buffer` holds `count` bytes; count < 0xFFFF.
[[nodiscard]] int file_write(HFILE file, const void* buffer, uint16_t count);

// file_read and file_write for counts of 0 to 0x7FFFFFFF bytes, under the
// same rule; a count of 0 sets the length as file_write's does.
[[nodiscard]] int32_t file_read_long(HFILE file, void* buffer, int32_t count);
[[nodiscard]] int32_t file_write_long(HFILE file, const void* buffer,
                                      int32_t count);

// Forces a file's data and length to the disk (nothing with ORDX_SYNC=off).
// Returns 0, or -1. Never retried: after a failed commit the data it was
// to keep may be lost, and a second commit that succeeds would prove
// nothing about it.
[[nodiscard]] int file_commit(HFILE file);

// Reserves disk space for the file's first `length` bytes, its length and
// bytes unchanged, so that writes up to there cannot fail for want of
// room. Returns 0 (also where the file system cannot reserve), or -1 (39
// when the disk is full). Never retried.
[[nodiscard]] int file_reserve(HFILE file, uint32_t length);

// Deletes a file. Returns a non-negative value, or -1 (32 when another
// handle holds it deny-all, 2 or 3 when it is missing).
int file_delete(const char* path);

// Gives the file `from` the name `to` in one step, replacing what `to`
// named (DosRenameFile): no symbolic link at either name is followed.
// Returns 0, or -1 (2 when `from` is missing). Nothing is forced to the
// disk: commit_directory_of makes the new name last.
[[nodiscard]] int file_rename(const char* from, const char* to);

// The calling thread's DOS extended error: the code of the last platform
// call that failed (0 before any).
uint16_t last_dos_error();

}  // namespace recmgr::files

#endif  // ORDX_RECMGR_FILES_FILE_ACCESS_H
