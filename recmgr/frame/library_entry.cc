// recmgr/frame/library_entry.cc - load and unload of the record manager.
//
// Load needs nothing: the handle table is empty because its count is 0 in
// static data, and the frame lock is made on first use.
#include "recmgr/frame/library_entry.h"

#include "include/ordxmgr.h"
#include "recmgr/frame/frame_lock.h"

namespace recmgr::frame {

ReleaseRoutine library_release_routine() {
  // The dataset lifecycle's release_dataset belongs here. Until it is linked
  // in, no export can open a dataset, so the table can hold only numbers a
  // host added through ordinal 28, which name no dataset: WEP then empties
  // the table without closing anything, and ordinal 31 is not offered.
  return nullptr;
}

int16_t close_task_datasets() {
  FrameLock lock;
  return static_cast<int16_t>(
      library_handle_table().close_task(library_release_routine()));
}

}  // namespace recmgr::frame

extern "C" {

int16_t WEP(int16_t /*exit_type*/) {
  (void)recmgr::frame::close_task_datasets();
  return 1;
}

}  // extern "C"
