// platform/region_lock.cc - DOS byte-range locks as open-file-description
// locks (F_OFD_SETLK), which conflict between two handles of one process.
#include <fcntl.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/dos_error.h"
#include "platform/eintr.h"
#include "platform/file_table.h"
#include "platform/hooks.h"

extern "C" {

uint16_t DosLockRegion(HFILE file, uint32_t offset, uint32_t length,
                       int operation) {
  using platform::FailedCall;
  if (const uint16_t code = platform::hook_check(ORDX_OP_LOCK_REGION)) {
    return code;
  }
  platform::FileRef ref(file);
  if (!ref.ok()) return DosExtendedError();
  if (operation != 0 && operation != 1) {
    return platform::store_dos_error(EINVAL, FailedCall::kLock);
  }
  // To fcntl a length of 0 would mean "to the end of the file and beyond";
  // to the caller it covers no byte, so there is nothing to lock or unlock.
  if (length == 0) return 0;
  struct flock range = {};
  if (operation == 1) {
    range.l_type = F_UNLCK;
  } else {
    // POSIX allows a write lock only on a descriptor open for writing.
    range.l_type = ref.access().writable ? F_WRLCK : F_RDLCK;
  }
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(offset);
  range.l_len = static_cast<off_t>(length);
  range.l_pid = 0;  // required by open-file-description locks
  if (platform::retry_eintr(
          [&] { return fcntl(ref.fd(), F_OFD_SETLK, &range); }) != 0) {
    return platform::store_dos_error(errno, FailedCall::kLock);
  }
  return 0;
}

}  // extern "C"
