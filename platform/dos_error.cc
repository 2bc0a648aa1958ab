// platform/dos_error.cc - the DOS extended error of each thread, and the one
// place where a failed system call's errno becomes that error.
#include "platform/dos_error.h"

#include "platform/dos.h"

namespace {
thread_local uint16_t g_extended_error = 0;
}  // namespace

namespace platform {

uint16_t store_dos_error(int err, FailedCall kind) {
  const uint16_t code = dos_error_from_errno(err, kind);
  g_extended_error = code;
  return code;
}

}  // namespace platform

extern "C" {

uint16_t DosExtendedError(void) { return g_extended_error; }

void DosSetExtendedError(uint16_t code) { g_extended_error = code; }

}  // extern "C"
