// platform/dos_error.cc - the DOS extended error of each thread.
#include "platform/dos.h"

namespace {
thread_local uint16_t g_extended_error = 0;
}  // namespace

extern "C" {

uint16_t DosExtendedError(void) { return g_extended_error; }

void DosSetExtendedError(uint16_t code) { g_extended_error = code; }

}  // extern "C"
