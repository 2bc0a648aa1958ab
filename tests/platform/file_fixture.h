// tests/platform/file_fixture.h - what the file-layer tests share: the
// scratch fixture (a fresh directory per test, disarmed hooks, leak checks,
// a forked child) and the exit statuses and errors of calls made there.
#ifndef ORDX_TESTS_PLATFORM_FILE_FIXTURE_H
#define ORDX_TESTS_PLATFORM_FILE_FIXTURE_H

#include <cstdint>

#include "platform/dos.h"
#include "platform/files.h"
#include "platform/test_hooks.h"
#include "tests/support/scratch_fixture.h"

namespace ordx_test {

// Exit status of a child whose call succeeded; a failed call exits with its
// DOS extended error, which is never this.
inline constexpr int kChildOk = 0;
// Exit status of a child whose call failed without an extended error.
inline constexpr int kChildNoError = 255;

// The fixture of the file-layer tests: the scratch fixture as it is.
class FileTest : public ScratchTest {};

// The exit status of a child for a call that returned `handle`: kChildOk
// after closing a good handle, else the extended error.
inline int child_status_of_open(HFILE handle) {
  if (handle != HFILE_ERROR) return _lclose(handle) == 0 ? kChildOk : 254;
  const uint16_t code = DosExtendedError();
  return code == 0 ? kChildNoError : code;
}

// The extended error a failed call left, after clearing it before the call.
template <typename Call>
uint16_t error_of(Call call) {
  DosSetExtendedError(0);
  call();
  return DosExtendedError();
}

}  // namespace ordx_test

#endif  // ORDX_TESTS_PLATFORM_FILE_FIXTURE_H
