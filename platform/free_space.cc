// platform/free_space.cc - free bytes in the file system of a directory, as
// the unsigned 32-bit figure the record manager compares against.
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>

#include "platform/dos.h"
#include "platform/dos_error.h"
#include "platform/eintr.h"
#include "platform/hooks.h"

extern "C" {

uint32_t DosFreeSpace(const char* directory) {
  if (platform::hook_check(ORDX_OP_FREE_SPACE) != 0) return 0;
  if (const auto forced = platform::hook_free_space()) return *forced;
  // No directory names the current one, as drive 0 named the default drive.
  const char* where =
      directory == nullptr || directory[0] == '\0' ? "." : directory;
  struct statvfs fs;
  if (platform::retry_eintr([&] { return statvfs(where, &fs); }) != 0) {
    platform::store_dos_error(errno, platform::FailedCall::kDirectory);
    return 0;
  }
  // Saturate: a wrapped product would make a large disk look full.
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(fs.f_bavail),
                             static_cast<uint64_t>(fs.f_frsize), &bytes) ||
      bytes > UINT32_MAX) {
    return UINT32_MAX;
  }
  return static_cast<uint32_t>(bytes);
}

}  // extern "C"
