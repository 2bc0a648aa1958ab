// platform/commit.cc - forcing files and directories to the disk (fsync),
// unless ORDX_SYNC=off asks for speed over durability against a power
// loss.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_error.h"
#include "platform/eintr.h"
#include "platform/file_table.h"
#include "platform/hooks.h"

namespace platform {
namespace {

// Whether commits reach the disk: read at each call, so a program may set
// the variable at any time.
bool sync_enabled() {
  const char* setting = std::getenv("ORDX_SYNC");
  return setting == nullptr || std::strcmp(setting, "off") != 0;
}

// fsync with the extended error stored on failure; 0 or the DOS error.
uint16_t sync_descriptor(int fd, FailedCall kind) {
  if (retry_eintr([&] { return fsync(fd); }) == 0) return 0;
  store_dos_error(errno, kind);
  return DosExtendedError();
}

}  // namespace
}  // namespace platform

extern "C" {

uint16_t DosCommitFile(HFILE file) {
  if (const uint16_t rc = platform::hook_check(ORDX_OP_COMMIT_FILE); rc != 0) {
    return rc;
  }
  platform::FileRef ref(file);
  if (!ref.ok()) return DosExtendedError();
  const uint16_t rc =
      platform::sync_enabled()
          ? platform::sync_descriptor(ref.fd(), platform::FailedCall::kFile)
          : 0;
  if (rc == 0) {
    platform::notify_file_event(ORDX_FILE_COMMIT, ref.fd(), nullptr, 0, nullptr,
                                0);
  }
  return rc;
}

uint16_t DosCommitDirectory(const char* directory) {
  if (const uint16_t rc = platform::hook_check(ORDX_OP_COMMIT_DIRECTORY);
      rc != 0) {
    return rc;
  }
  const char* where =
      directory == nullptr || directory[0] == '\0' ? "." : directory;
  const int fd = platform::retry_eintr(
      [&] { return open(where, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) {
    platform::store_dos_error(errno, platform::FailedCall::kDirectory);
    return DosExtendedError();
  }
  const uint16_t rc =
      platform::sync_enabled()
          ? platform::sync_descriptor(fd, platform::FailedCall::kDirectory)
          : 0;
  close(fd);
  if (rc == 0) {
    platform::notify_file_event(ORDX_FILE_COMMIT_DIRECTORY, -1, where, 0,
                                nullptr, 0);
  }
  return rc;
}

}  // extern "C"
