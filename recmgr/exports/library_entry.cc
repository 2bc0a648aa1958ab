// recmgr/exports/library_entry.cc - load and unload of the record manager.
//
// Load needs nothing: the handle table is empty because its count is 0 in
// static data, and the frame lock is made on first use. Unload has two
// parts: WEP, which closes the calling task's datasets when a host calls
// it, and the close at library unload or process exit below, which closes
// every dataset still open in the process, whichever task opened it.
#include "recmgr/exports/library_entry.h"

#include "include/ordxmgr.h"
#include "recmgr/exports/frame_lock.h"
#include "recmgr/lifecycle/close.h"

namespace recmgr::exports {

ReleaseRoutine library_release_routine() { return &lifecycle::release_dataset; }

int16_t close_task_datasets() {
  return run_export([]() -> int16_t {
    return static_cast<int16_t>(
        library_handle_table().close_task(library_release_routine()));
  });
}

namespace {

// Runs when the library is unloaded or the process exits normally (an ELF
// destructor: after the static destructors, whose objects the close does
// not use). All tasks of a process end together, and a dataset dropped
// here would lose what it holds back, so every control block the
// lifecycle made and did not release is written back and closed. A call
// still running on another thread holds the frame lock; its datasets are
// left to it rather than closed under it.
__attribute__((destructor)) void close_every_dataset_at_exit() {
  std::unique_lock<std::recursive_mutex> lock(frame_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) return;
  (void)lifecycle::release_every_dataset();
}

}  // namespace

}  // namespace recmgr::exports

extern "C" {

int16_t WEP(int16_t /*exit_type*/) {
  (void)recmgr::exports::close_task_datasets();
  return 1;
}

}  // extern "C"
