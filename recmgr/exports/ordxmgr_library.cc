// recmgr/exports/ordxmgr_library.cc - what libordxmgr.so adds to the frame:
// the ordinal lookup and the version query. The close that runs at dlclose or
// process exit (an ELF destructor over every dataset still open) lives with
// load and unload in library_entry.cc, so that programs linking the frame
// directly get it as well.
#include "include/ordxmgr.h"
#include "recmgr/exports/ordinal_table.h"

extern "C" {

void* ORDXMGR_ORDINAL(int ordinal) {
  return recmgr::exports::ordinal_function(ordinal);
}

int32_t ORDXMGR_VERSION(void) { return ORDX_VERSION_NUMBER; }

}  // extern "C"
