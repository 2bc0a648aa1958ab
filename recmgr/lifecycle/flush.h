// recmgr/lifecycle/flush.h - writing back what an open dataset holds
// in memory, on request. Part of the dataset lifecycle.
#ifndef ORDX_RECMGR_LIFECYCLE_FLUSH_H
#define ORDX_RECMGR_LIFECYCLE_FLUSH_H

#include <cstdint>

namespace recmgr::lifecycle {

// Writes the buffered page when it is dirty, and the header and page map
// when they are (detach_dataset with the flush flag), then commits the
// dataset's files to the disk, what earlier calls wrote included. Returns
// 0; 4 when `handle` is no control block (or cannot be attached); 3 when
// the dataset is not writable; 14 or a write_page code when a write or a
// commit fails.
[[nodiscard]] int flush_dataset(uint16_t handle);

}  // namespace recmgr::lifecycle

#endif  // ORDX_RECMGR_LIFECYCLE_FLUSH_H
