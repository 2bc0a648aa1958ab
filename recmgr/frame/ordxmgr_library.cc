// recmgr/frame/ordxmgr_library.cc - what libordxmgr.so adds to the frame:
// the ordinal lookup, and the place of the close at unload.
#include "include/ordxmgr.h"
#include "recmgr/frame/ordinal_table.h"

extern "C" {

void* ORDXMGR_ORDINAL(int ordinal) {
  return recmgr::frame::ordinal_function(ordinal);
}

}  // extern "C"

// At dlclose or process exit every dataset still open in the process is to
// be written back and closed, whichever task opened it. That close comes
// with the dataset lifecycle and its list of the control blocks it made: an
// ELF destructor of this library (__attribute__((destructor))) that takes
// the frame lock and releases each control block still alive. Nothing can
// be open before then, so there is no destructor yet.
