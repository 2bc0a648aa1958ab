// platform/file_table.h - the table that maps 16-bit file handles to file
// descriptors. Internal to the platform layer; safe to use from any thread.
#ifndef ORDX_PLATFORM_FILE_TABLE_H
#define ORDX_PLATFORM_FILE_TABLE_H

#include <cstdint>

namespace platform {

// The highest handle value; handles are 1 to kMaxFileHandle (0 means "not
// open" to the callers and -1 is the failure result).
inline constexpr int kMaxFileHandle = 32767;

// What a handle was opened for.
struct FileAccess {
  bool readable = false;
  bool writable = false;
};

// Enters an open descriptor. Returns its new handle, or -1 with the extended
// error 4 when every handle is in use; the caller then still owns `fd`.
// Freed handle values are handed out again only after the ones above them,
// so a stale handle is not soon taken for a newer file.
[[nodiscard]] int file_table_add(int fd, FileAccess access);

// Removes a handle from the table and gives back its descriptor for the
// caller to close: -1 when the handle is not open (extended error 6), or
// when a call on another thread still uses it (that call closes it when it
// ends; the result is then 0 and `fd` is -1). On success `fd` is the
// descriptor the caller must close.
[[nodiscard]] int file_table_remove(int handle, int& fd);

// The handles in the table now (for leak checks).
uint32_t file_table_count();

// A handle in use by one call: while it lives, closing the handle on another
// thread cannot close the descriptor under it.
class FileRef {
 public:
  // Looks `handle` up; ok() is false (extended error 6) when it is not open.
  explicit FileRef(int handle);
  ~FileRef();
  FileRef(const FileRef&) = delete;
  FileRef& operator=(const FileRef&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const FileAccess& access() const { return access_; }

  // The handle's file position (as the reference was taken), which the
  // platform keeps itself: reads and writes are positional (pread, pwrite),
  // so a seek costs no system call and handles of one file never move each
  // other's position. set_position stores a new one.
  // REQUIRES: ok().
  int64_t position() const { return position_; }
  void set_position(int64_t position);

 private:
  int handle_ = 0;
  int fd_ = -1;
  FileAccess access_;
  int64_t position_ = 0;
};

}  // namespace platform

#endif  // ORDX_PLATFORM_FILE_TABLE_H
