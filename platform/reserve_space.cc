// platform/reserve_space.cc - reserving disk space for a file's later
// growth (fallocate, the file's length kept). Part of the platform layer.
#include <fcntl.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/dos_error.h"
#include "platform/eintr.h"
#include "platform/file_table.h"
#include "platform/hooks.h"

extern "C" {

uint16_t DosReserveSpace(HFILE file, uint32_t length) {
  if (const uint16_t rc = platform::hook_check(ORDX_OP_RESERVE_SPACE);
      rc != 0) {
    return rc;
  }
  platform::FileRef ref(file);
  if (!ref.ok()) return DosExtendedError();
  if (length == 0) return 0;
  const int rc = platform::retry_eintr([&] {
    return fallocate(ref.fd(), FALLOC_FL_KEEP_SIZE, 0,
                     static_cast<off_t>(length));
  });
  // A file system without the call reserves nothing and promises nothing.
  if (rc == 0 || errno == EOPNOTSUPP || errno == ENOSYS) return 0;
  platform::store_dos_error(errno, platform::FailedCall::kFile);
  return DosExtendedError();
}

}  // extern "C"
