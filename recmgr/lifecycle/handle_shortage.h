// recmgr/lifecycle/handle_shortage.h - the one conversion that create,
// open and file deletion apply to their failures: 18 when the system has
// run out of file handles. Part of the dataset lifecycle.
#ifndef ORDX_RECMGR_LIFECYCLE_HANDLE_SHORTAGE_H
#define ORDX_RECMGR_LIFECYCLE_HANDLE_SHORTAGE_H

#include <cstdint>

#include "recmgr/codes/return_codes.h"
#include "recmgr/files/file_access.h"

namespace recmgr::lifecycle {

// The DOS extended error "too many open files".
inline constexpr uint16_t kDosTooManyOpenFiles = 4;

// `rc`, or 18 (ORD_OUT_OF_FILE_HANDLES) when `rc` is a failure and the
// thread's DOS extended error is 4. Call it before any clean-up, whose own
// failures would replace the extended error.
[[nodiscard]] inline int with_handle_shortage(int rc) {
  if (rc != 0 && files::last_dos_error() == kDosTooManyOpenFiles) {
    return kOrdOutOfFileHandles;
  }
  return rc;
}

}  // namespace recmgr::lifecycle

#endif  // ORDX_RECMGR_LIFECYCLE_HANDLE_SHORTAGE_H
