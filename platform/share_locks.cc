// platform/share_locks.cc - share modes for opens and deletes, as flock(2)
// locks held by each handle's own open file description.
#include "platform/share_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/eintr.h"
#include "platform/files.h"

namespace platform {
namespace {

// Opens that lose a race with a delete and a new create of the same name are
// tried again this many times before they count as a sharing violation.
constexpr int kOpenAttempts = 4;

// Result of taking a share lock.
enum class LockResult { kTaken, kConflict, kUnsupported, kFailed };

// Stores 2 or 3 for a name that open() did not find: 3 when the directory
// that should hold it is missing or is not a directory.
void report_missing(const char* path) {
  char parent[ORDX_PATH_MAX];
  const std::size_t length = strnlen(path, sizeof parent);
  const char* slash = static_cast<const char*>(memrchr(path, '/', length));
  if (length >= sizeof parent) {
    store_dos_error(ENAMETOOLONG, FailedCall::kFile);
    return;
  }
  if (slash == nullptr) {
    memcpy(parent, ".", 2);
  } else {
    const std::size_t n =
        slash == path ? 1 : static_cast<std::size_t>(slash - path);
    memcpy(parent, path, n);
    parent[n] = '\0';
  }
  struct stat st;
  if (retry_eintr([&] { return stat(parent, &st); }) != 0) {
    store_dos_error(errno, FailedCall::kDirectory);
  } else if (!S_ISDIR(st.st_mode)) {
    store_dos_error(ENOTDIR, FailedCall::kDirectory);
  } else {
    store_dos_error(ENOENT, FailedCall::kFile);
  }
}

// Stores the extended error for a failed open() of `path` with `flags`:
// with O_NOFOLLOW, ELOOP says that the name is a symbolic link.
void report_open_failure(const char* path, int flags) {
  if (errno == ENOENT) {
    report_missing(path);
  } else {
    store_dos_error(errno, (flags & O_NOFOLLOW) != 0 ? FailedCall::kNoFollow
                                                     : FailedCall::kFile);
  }
}

// open() with close-on-exec and without blocking on a FIFO; -1 with errno.
int open_nonblocking(const char* path, int flags) {
  return retry_eintr([&] {
    return open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  });
}

// Takes flock `operation` (LOCK_SH or LOCK_EX) without waiting.
LockResult take_lock(int fd, int operation) {
  if (retry_eintr([&] { return flock(fd, operation | LOCK_NB); }) == 0) {
    return LockResult::kTaken;
  }
  switch (errno) {
    case EWOULDBLOCK:
      return LockResult::kConflict;
    case EOPNOTSUPP:
    case ENOLCK:
    case ENOSYS:
    case EINVAL:
      return LockResult::kUnsupported;
    default:
      return LockResult::kFailed;
  }
}

// 1 when `path` still names the file open on `fd`, 0 when a delete (and
// perhaps a new create) came between the open and the lock, -1 with errno.
// With `follow` false a symbolic link put at the name since counts as a
// change, whatever it points to.
int still_named(int fd, const char* path, bool follow) {
  struct stat held;
  struct stat named;
  if (fstat(fd, &held) != 0) return -1;
  if (retry_eintr([&] {
        return follow ? stat(path, &named) : lstat(path, &named);
      }) != 0) {
    return errno == ENOENT ? 0 : -1;
  }
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino ? 1 : 0;
}

// Refuses what is not a regular file (a directory, a device, a FIFO) and
// lets reads and writes block again. 0, or -1 with errno.
int make_regular(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    return -1;
  }
  const int fl = fcntl(fd, F_GETFL);
  if (fl == -1 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == -1) return -1;
  return 0;
}

// Closes `fd` after a failure, keeping the failure's errno.
void close_failed(int fd) {
  const int saved = errno;
  close(fd);
  errno = saved;
}

// One attempt of open_shared. Returns the descriptor, -1 with the extended
// error stored, or -2 when the name changed under the open (try again).
int open_shared_once(const char* path, int flags, ShareMode share) {
  const int fd = open_nonblocking(path, flags);
  if (fd < 0) {
    report_open_failure(path, flags);
    return -1;
  }
  if (make_regular(fd) != 0) {
    close_failed(fd);
    store_dos_error(errno, FailedCall::kFile);
    return -1;
  }
  const int op = share == ShareMode::kDenyAll ? LOCK_EX : LOCK_SH;
  switch (take_lock(fd, op)) {
    case LockResult::kTaken:
      break;
    case LockResult::kUnsupported:
      return fd;  // nothing to race with: no one can hold a share lock
    case LockResult::kConflict:
      close_failed(fd);
      store_dos_error(EWOULDBLOCK, FailedCall::kShare);
      return -1;
    case LockResult::kFailed:
      close_failed(fd);
      store_dos_error(errno, FailedCall::kFile);
      return -1;
  }
  const int named = still_named(fd, path, (flags & O_NOFOLLOW) == 0);
  if (named == 1) return fd;
  close_failed(fd);
  if (named == 0) return -2;
  store_dos_error(errno, FailedCall::kFile);
  return -1;
}

// Opens `path` only to see who holds it: read/write where allowed, since an
// exclusive flock on NFS needs a writable descriptor, else read-only.
int open_for_delete(const char* path) {
  const int fd = open_nonblocking(path, O_RDWR);
  if (fd >= 0) return fd;
  switch (errno) {
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
      return open_nonblocking(path, O_RDONLY);
    default:
      return -1;
  }
}

// unlink(2) with the extended error stored on failure.
int unlink_path(const char* path) {
  if (retry_eintr([&] { return unlink(path); }) == 0) return 0;
  report_open_failure(path, 0);
  return -1;
}

// One attempt of delete_unshared; -2 when the name changed under it.
int delete_once(const char* path) {
  const int fd = open_for_delete(path);
  if (fd < 0) {
    // Not readable by us: no holder can be seen, the directory decides.
    if (errno == EACCES || errno == EPERM) return unlink_path(path);
    report_open_failure(path, 0);
    return -1;
  }
  switch (take_lock(fd, LOCK_EX)) {
    case LockResult::kTaken:
    case LockResult::kUnsupported:
      break;
    case LockResult::kConflict:
      close(fd);
      store_dos_error(EWOULDBLOCK, FailedCall::kShare);
      return -1;
    case LockResult::kFailed:
      close_failed(fd);
      store_dos_error(errno, FailedCall::kFile);
      return -1;
  }
  const int named = still_named(fd, path, true);
  if (named == 1) {
    const int result = unlink_path(path);  // unlinked while still held
    close(fd);
    return result;
  }
  close_failed(fd);
  if (named == 0) return -2;
  store_dos_error(errno, FailedCall::kFile);
  return -1;
}

}  // namespace

int open_shared(const char* path, int flags, ShareMode share) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    const int fd = open_shared_once(path, flags, share);
    if (fd != -2) return fd;
  }
  store_dos_error(EWOULDBLOCK, FailedCall::kShare);
  return -1;
}

int delete_unshared(const char* path) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    const int result = delete_once(path);
    if (result != -2) return result;
  }
  store_dos_error(EWOULDBLOCK, FailedCall::kShare);
  return -1;
}

}  // namespace platform
