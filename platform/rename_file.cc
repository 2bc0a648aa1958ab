// platform/rename_file.cc - giving a file another name in one step
// (rename(2)), the name it replaces included. Part of the platform layer.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_error.h"
#include "platform/eintr.h"
#include "platform/hooks.h"

extern "C" {

uint16_t DosRenameFile(const char* from, const char* to) {
  if (const uint16_t rc = platform::hook_check(ORDX_OP_RENAME); rc != 0) {
    return rc;
  }
  if (from == nullptr || to == nullptr || from[0] == '\0' || to[0] == '\0') {
    return platform::store_dos_error(ENOENT, platform::FailedCall::kFile);
  }
  // rename(2) follows no symbolic link at either name: a link at `from`
  // is itself renamed, one at `to` is itself replaced.
  if (platform::retry_eintr([&] { return std::rename(from, to); }) != 0) {
    return platform::store_dos_error(errno, platform::FailedCall::kFile);
  }
  platform::notify_file_event(ORDX_FILE_RENAME, -1, from, 0, to,
                              static_cast<uint32_t>(std::strlen(to)));
  return 0;
}

}  // extern "C"
