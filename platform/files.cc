// platform/files.cc - the Windows file functions over POSIX descriptors:
// open, create, seek, read, write and close of 16-bit file handles.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/dos_error.h"
#include "platform/eintr.h"
#include "platform/file_open.h"
#include "platform/file_table.h"
#include "platform/hooks.h"
#include "platform/share_locks.h"

namespace platform {
namespace {

// Positions are 32-bit signed: no read, write or seek goes past this.
constexpr off_t kMaxPosition = INT32_MAX;
// The transfer result that reports a failure.
constexpr uint16_t kTransferError = 0xFFFF;

// Open flags and share mode of an open-mode word.
struct OpenMode {
  int flags = 0;
  ShareMode share = ShareMode::kDenyNone;
};

// Decodes `mode`; false for a mode this layer does not offer.
bool decode_mode(int mode, OpenMode& out) {
  if ((mode & ~0x73) != 0) return false;
  switch (mode & 0x03) {
    case 0:
      out.flags = O_RDONLY;
      break;
    case 1:
      out.flags = O_WRONLY;
      break;
    case 2:
      out.flags = O_RDWR;
      break;
    default:
      return false;
  }
  switch (mode & 0x70) {
    case 0x00:
    case OF_SHARE_DENY_NONE:
      out.share = ShareMode::kDenyNone;
      break;
    case OF_SHARE_EXCLUSIVE:
      out.share = ShareMode::kDenyAll;
      break;
    default:
      return false;
  }
  return true;
}

FileAccess access_of(int flags) {
  const int acc = flags & O_ACCMODE;
  return FileAccess{acc != O_WRONLY, acc != O_RDONLY};
}

// Stores the extended error for `err` and returns `result`.
template <typename T>
T fail(int err, T result) {
  store_dos_error(err, FailedCall::kFile);
  return result;
}

// Reads at `pos` until `count` bytes are in or the file ends. The count
// read, or -1.
ssize_t read_fully(int fd, off_t pos, char* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = retry_eintr([&] {
      return pread(fd, buffer + done, count - done,
                   pos + static_cast<off_t>(done));
    });
    if (n < 0) return fail(errno, ssize_t{-1});
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Writes all `count` bytes at `pos`. The count, or -1 (39 when the disk is
// full).
ssize_t write_fully(int fd, off_t pos, const char* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = retry_eintr([&] {
      return pwrite(fd, buffer + done, count - done,
                    pos + static_cast<off_t>(done));
    });
    if (n < 0) return fail(errno, ssize_t{-1});
    if (n == 0) return fail(ENOSPC, ssize_t{-1});
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Where a seek from `current` lands; -1 with the extended error stored.
off_t seek_target(int fd, off_t current, int32_t offset, int origin) {
  off_t base = 0;
  if (origin == 1) {
    base = current;
  } else if (origin == 2) {
    struct stat st;
    if (fstat(fd, &st) != 0) return fail(errno, off_t{-1});
    base = st.st_size;
  } else if (origin != 0) {
    return fail(EINVAL, off_t{-1});
  }
  const off_t target = base + offset;
  if (target < 0 || target > kMaxPosition) return fail(EINVAL, off_t{-1});
  return target;
}

}  // namespace

int open_with_mode(const char* path, int mode, int extra_flags) {
  OpenMode decoded;
  if (path == nullptr) return fail(EFAULT, -1);
  if (!decode_mode(mode, decoded)) return fail(EINVAL, -1);
  const int fd = open_shared(path, decoded.flags | extra_flags, decoded.share);
  if (fd < 0) return -1;
  const int handle = file_table_add(fd, access_of(decoded.flags));
  if (handle < 0) close(fd);
  return handle;
}

// The transfers of _lread and _hread, _lwrite and _hwrite: `count` bytes at
// the handle's position, which moves past them. Return the count moved
// (short only for a read at the end of the file), or -1.
int32_t read_at_position(HFILE file, void* buffer, int32_t count) {
  if (hook_check(ORDX_OP_LREAD) != 0) return -1;
  FileRef ref(file);
  if (!ref.ok()) return -1;
  if (!ref.access().readable) return fail(EACCES, int32_t{-1});
  if (count == 0) return 0;
  if (buffer == nullptr) return fail(EFAULT, int32_t{-1});
  const off_t pos = ref.position();
  const off_t room = std::max<off_t>(0, kMaxPosition - pos);
  const std::size_t want =
      static_cast<std::size_t>(std::min<off_t>(count, room));
  const ssize_t n = read_fully(ref.fd(), pos, static_cast<char*>(buffer), want);
  if (n < 0) return -1;
  ref.set_position(pos + n);
  return static_cast<int32_t>(n);
}

int32_t write_at_position(HFILE file, const void* buffer, int32_t count) {
  if (hook_check(ORDX_OP_LWRITE) != 0) return -1;
  FileRef ref(file);
  if (!ref.ok()) return -1;
  if (!ref.access().writable) return fail(EACCES, int32_t{-1});
  const off_t pos = ref.position();
  if (count == 0) {
    // A zero-byte write sets the length to the position; it is how callers
    // set a file's length.
    if (retry_eintr([&] { return ftruncate(ref.fd(), pos); }) != 0) {
      return fail(errno, int32_t{-1});
    }
    notify_file_event(ORDX_FILE_SET_LENGTH, ref.fd(), nullptr, pos, nullptr, 0);
    return 0;
  }
  if (buffer == nullptr) return fail(EFAULT, int32_t{-1});
  if (pos + count > kMaxPosition) return fail(EFBIG, int32_t{-1});
  const ssize_t n = write_fully(ref.fd(), pos, static_cast<const char*>(buffer),
                                static_cast<std::size_t>(count));
  if (n < 0) return -1;
  notify_file_event(ORDX_FILE_WRITE, ref.fd(), nullptr, pos, buffer,
                    static_cast<uint32_t>(n));
  ref.set_position(pos + n);
  return static_cast<int32_t>(n);
}

}  // namespace platform

using platform::FileRef;
using platform::kTransferError;

extern "C" {

HFILE _lopen(const char* path, int mode) {
  if (platform::hook_check(ORDX_OP_LOPEN) != 0) return HFILE_ERROR;
  return platform::open_with_mode(path, mode);
}

HFILE _lcreat(const char* path, int attribute) {
  if (platform::hook_check(ORDX_OP_LCREAT) != 0) return HFILE_ERROR;
  if (path == nullptr) return platform::fail(EFAULT, HFILE_ERROR);
  if (attribute != 0) return platform::fail(EINVAL, HFILE_ERROR);
  // No O_TRUNC: a file someone holds deny-all must survive the refusal, so
  // the length is cut only once the share lock is ours.
  const int fd = platform::open_shared(path, O_RDWR | O_CREAT,
                                       platform::ShareMode::kDenyNone);
  if (fd < 0) return HFILE_ERROR;
  const HFILE handle = platform::file_table_add(fd, {true, true});
  if (handle < 0) {
    close(fd);
    return HFILE_ERROR;
  }
  if (platform::retry_eintr([&] { return ftruncate(fd, 0); }) != 0) {
    const int err = errno;
    int owned = -1;
    if (platform::file_table_remove(handle, owned) == 0 && owned >= 0) {
      close(owned);
    }
    return platform::fail(err, HFILE_ERROR);
  }
  platform::notify_file_event(ORDX_FILE_CREATE, fd, path, 0, nullptr, 0);
  return handle;
}

HFILE DosOpenNoFollow(const char* path, int mode) {
  if (platform::hook_check(ORDX_OP_LOPEN) != 0) return HFILE_ERROR;
  return platform::open_with_mode(path, mode, O_NOFOLLOW);
}

HFILE DosCreateNew(const char* path) {
  if (platform::hook_check(ORDX_OP_LCREAT) != 0) return HFILE_ERROR;
  const HFILE handle = platform::open_with_mode(
      path, OF_READWRITE | OF_SHARE_DENY_NONE, O_CREAT | O_EXCL | O_NOFOLLOW);
  if (handle != HFILE_ERROR) {
    const FileRef ref(handle);  // the observer is told the full path
    platform::notify_file_event(ORDX_FILE_CREATE, ref.ok() ? ref.fd() : -1,
                                path, 0, nullptr, 0);
  }
  return handle;
}

int32_t _llseek(HFILE file, int32_t offset, int origin) {
  if (platform::hook_check(ORDX_OP_LLSEEK) != 0) return -1;
  FileRef ref(file);
  if (!ref.ok()) return -1;
  const off_t target =
      platform::seek_target(ref.fd(), ref.position(), offset, origin);
  if (target < 0) return -1;
  ref.set_position(target);
  return static_cast<int32_t>(target);
}

uint16_t _lread(HFILE file, void* buffer, uint16_t count) {
  const int32_t n = platform::read_at_position(file, buffer, count);
  return n < 0 ? kTransferError : static_cast<uint16_t>(n);
}

uint16_t _lwrite(HFILE file, const void* buffer, uint16_t count) {
  const int32_t n = platform::write_at_position(file, buffer, count);
  return n < 0 ? kTransferError : static_cast<uint16_t>(n);
}

int32_t _hread(HFILE file, void* buffer, int32_t count) {
  if (count < 0) return platform::fail(EINVAL, int32_t{-1});
  return platform::read_at_position(file, buffer, count);
}

int32_t _hwrite(HFILE file, const void* buffer, int32_t count) {
  if (count < 0) return platform::fail(EINVAL, int32_t{-1});
  return platform::write_at_position(file, buffer, count);
}

HFILE _lclose(HFILE file) {
  // An injected failure still closes the handle, so a test never leaks one.
  const bool injected = platform::hook_check(ORDX_OP_LCLOSE) != 0;
  int fd = -1;
  if (platform::file_table_remove(file, fd) != 0) return HFILE_ERROR;
  // Linux frees the descriptor even when close() reports EINTR.
  const bool failed = fd >= 0 && close(fd) != 0 && errno != EINTR;
  if (injected) return HFILE_ERROR;
  if (failed) return platform::fail(errno, HFILE_ERROR);
  return 0;
}

uint32_t OrdxOpenFiles(void) { return platform::file_table_count(); }

}  // extern "C"
