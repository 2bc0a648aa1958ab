// recmgr/frame/ordxmgr_library.cc - what libordxmgr.so adds to the frame:
// the ordinal lookup. The close that runs at dlclose or process exit (an
// ELF destructor over every dataset still open) lives with load and unload
// in library_entry.cc, so that programs linking the frame directly get it
// as well.
#include "include/ordxmgr.h"
#include "recmgr/frame/ordinal_table.h"

extern "C" {

void* ORDXMGR_ORDINAL(int ordinal) {
  return recmgr::frame::ordinal_function(ordinal);
}

}  // extern "C"
