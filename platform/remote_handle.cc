// platform/remote_handle.cc - whether an open file lies on a network file
// system, told from the file system's magic number (fstatfs).
#include "platform/remote_handle.h"

#include <sys/vfs.h>

#include <cerrno>
#include <cstdint>

#include "platform/dos_error.h"
#include "platform/eintr.h"
#include "platform/file_table.h"
#include "platform/hooks.h"

namespace platform {
namespace {

// File system magic numbers (statfs f_type) of network file systems.
constexpr unsigned long kNfsMagic = 0x6969;
constexpr unsigned long kSmbMagic = 0x517B;
constexpr unsigned long kCifsMagic = 0xFF534D42;
constexpr unsigned long kSmb2Magic = 0xFE534D42;

bool is_network_type(unsigned long type) {
  return type == kNfsMagic || type == kSmbMagic || type == kCifsMagic ||
         type == kSmb2Magic;
}

}  // namespace
}  // namespace platform

extern "C" {

int DosIsHandleRemote(HFILE file) {
  if (platform::hook_check(ORDX_OP_REMOTE_TEST) != 0) return -1;
  platform::FileRef ref(file);
  if (!ref.ok()) return -1;
  struct statfs fs;
  if (platform::retry_eintr([&] { return fstatfs(ref.fd(), &fs); }) != 0) {
    platform::store_dos_error(errno, platform::FailedCall::kFile);
    return -1;
  }
  // f_type is signed on some targets: compare its low 32 bits.
  const auto type =
      static_cast<unsigned long>(static_cast<uint32_t>(fs.f_type));
  return platform::is_network_type(type) ? 1 : 0;
}

}  // extern "C"
