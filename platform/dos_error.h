// platform/dos_error.h - turns errno into the DOS extended error. Internal to
// the platform layer: nothing above platform/ ever sees errno.
#ifndef ORDX_PLATFORM_DOS_ERROR_H
#define ORDX_PLATFORM_DOS_ERROR_H

#include <cerrno>
#include <cstdint>

#include "platform/dos.h"

namespace platform {

// What kind of call failed. The same errno means different DOS errors: a
// share-mode conflict and a byte-range conflict both arrive as EAGAIN.
enum class FailedCall {
  kFile,       // open, create, read, write, seek, close, delete of a file
  kDirectory,  // lookup of a directory (a missing one is "path not found")
  kShare,      // taking the share-mode lock of an open
  kLock,       // a byte-range lock or unlock
  kNoFollow,   // an open that does not follow a symbolic link at the name
};

// The DOS extended error for errno value `err` after a failed call of kind
// `kind`: 2 file not found, 3 path not found, 4 too many open files, 5 access
// denied, 6 invalid handle, 32 sharing violation, 33 lock violation, 39 disk
// full, 80 file exists, 1 a file system that cannot lock (locks only), 681
// the name is a symbolic link (ELOOP of an open that does not follow one;
// any other ELOOP is 3), 31 any other failure. A pure function: it stores
// nothing.
[[nodiscard]] constexpr uint16_t dos_error_from_errno(int err,
                                                      FailedCall kind) {
  if (kind == FailedCall::kLock) {
    switch (err) {
      case EAGAIN:
#if EWOULDBLOCK != EAGAIN
      case EWOULDBLOCK:
#endif
      case EACCES:  // POSIX lets F_SETLK report a conflict either way
        return DOS_ERROR_LOCK_VIOLATION;
      case ENOLCK:
      case EINVAL:
      case ENOSYS:
      case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
      case ENOTSUP:
#endif
        return DOS_ERROR_INVALID_FUNCTION;
      default:
        break;
    }
  }
  switch (err) {
    case ENOENT:
      return kind == FailedCall::kDirectory ? DOS_ERROR_PATH_NOT_FOUND
                                            : DOS_ERROR_FILE_NOT_FOUND;
    case ELOOP:
      return kind == FailedCall::kNoFollow ? DOS_ERROR_STOPPED_ON_SYMLINK
                                           : DOS_ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
      return DOS_ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return DOS_ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return DOS_ERROR_ACCESS_DENIED;
    case EBADF:
      return DOS_ERROR_INVALID_HANDLE;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return kind == FailedCall::kShare ? DOS_ERROR_SHARING_VIOLATION
                                        : DOS_ERROR_GEN_FAILURE;
    case ENOSPC:
    case EDQUOT:
      return DOS_ERROR_HANDLE_DISK_FULL;
    case EEXIST:
      return DOS_ERROR_FILE_EXISTS;
    default:
      return DOS_ERROR_GEN_FAILURE;
  }
}

// Maps `err` with dos_error_from_errno, stores the result as the calling
// thread's extended error and returns it. Every failing platform call that
// has an errno (or stands in one for a failure of its own, such as EBADF for
// an unknown handle) reports through here.
uint16_t store_dos_error(int err, FailedCall kind);

}  // namespace platform

#endif  // ORDX_PLATFORM_DOS_ERROR_H
