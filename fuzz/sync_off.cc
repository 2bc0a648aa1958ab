// fuzz/sync_off.cc - the start of every record manager fuzz target:
// commits to the disk cost much and find nothing here, so syncing is
// turned off (the log is written all the same).
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("ORDX_SYNC", "off", 1);
  return 0;
}
