// platform/open_file.cc - OpenFile: open by mode, build a full path name
// (parse only) or delete a file, filling the caller's OFSTRUCT.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/file_open.h"
#include "platform/files.h"
#include "platform/hooks.h"
#include "platform/share_locks.h"

namespace platform {
namespace {

// Stores the extended error for `err` and returns -1.
int refuse(int err, FailedCall kind) {
  store_dos_error(err, kind);
  return -1;
}

// Writes the full path of `name` into `out` (`size` bytes, NUL included):
// `name` itself when it starts with '/', else the current directory, '/'
// and `name`. Letter case is kept. Returns 0, or -1 with the extended error
// (2 an empty name, 3 a result longer than size - 1 or no current
// directory); `out` is then left as it was.
int build_full_path(const char* name, char* out, std::size_t size) {
  const std::size_t name_length = strlen(name);
  if (name_length == 0) return refuse(ENOENT, FailedCall::kFile);
  if (name[0] == '/') {
    if (name_length >= size) return refuse(ENAMETOOLONG, FailedCall::kFile);
    memcpy(out, name, name_length + 1);
    return 0;
  }
  char cwd[ORDX_PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) {
    const int err = errno == ERANGE ? ENAMETOOLONG : errno;
    return refuse(err, FailedCall::kDirectory);
  }
  const std::size_t cwd_length = strlen(cwd);
  const bool slash = cwd_length > 0 && cwd[cwd_length - 1] == '/';
  const std::size_t total = cwd_length + (slash ? 0 : 1) + name_length;
  if (total >= size) return refuse(ENAMETOOLONG, FailedCall::kFile);
  memcpy(out, cwd, cwd_length);
  std::size_t at = cwd_length;
  if (!slash) out[at++] = '/';
  memcpy(out + at, name, name_length + 1);
  return 0;
}

// Sets up `of` for a call on `path`: cleared, with the full path filled in.
// Returns 0, or -1 with the extended error stored in `of.nErrCode` too.
int prepare(const char* path, OFSTRUCT& of) {
  memset(&of, 0, sizeof of);
  of.cBytes = UINT8_MAX;  // the structure is larger than a byte can say
  if (path == nullptr) {
    of.nErrCode = store_dos_error(EFAULT, FailedCall::kFile);
    return -1;
  }
  if (build_full_path(path, of.szPathName, sizeof of.szPathName) != 0) {
    of.nErrCode = DosExtendedError();
    return -1;
  }
  return 0;
}

// Records a failed call's extended error in `of` and returns -1. `of` is
// the caller's and may be null: a hook can fail the call before OpenFile
// has refused a null one.
HFILE failed(OFSTRUCT* of) {
  if (of != nullptr) of->nErrCode = DosExtendedError();
  return HFILE_ERROR;
}

// The hook kind of an OpenFile call.
OrdxHookOp op_of(uint16_t style) {
  if ((style & OF_PARSE) != 0) return ORDX_OP_PARSE;
  if ((style & OF_DELETE) != 0) return ORDX_OP_DELETE;
  return ORDX_OP_LOPEN;
}

}  // namespace
}  // namespace platform

extern "C" {

HFILE OpenFile(const char* path, OFSTRUCT* of, uint16_t style) {
  const OrdxHookOp op = platform::op_of(style);
  if (platform::hook_check(op) != 0) return platform::failed(of);
  if (of == nullptr) {
    platform::store_dos_error(EFAULT, platform::FailedCall::kFile);
    return HFILE_ERROR;
  }
  if (platform::prepare(path, *of) != 0) return HFILE_ERROR;
  if (op == ORDX_OP_PARSE) return 0;
  if (op == ORDX_OP_DELETE) {
    if (platform::delete_unshared(path) != 0) return platform::failed(of);
    platform::notify_file_event(ORDX_FILE_DELETE, -1, path, 0, nullptr, 0);
    return 0;
  }
  const HFILE handle = platform::open_with_mode(path, style);
  if (handle < 0) return platform::failed(of);
  return handle;
}

}  // extern "C"
