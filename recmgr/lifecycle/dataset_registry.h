// recmgr/lifecycle/dataset_registry.h - the list of every dataset
// control block the lifecycle has made and not yet released, so that the
// close at unload or process exit reaches each one, whichever task opened
// it. The list belongs to one process: a forked child starts with an empty
// one, so that its exit never writes its stale copies of the parent's
// datasets. Part of the dataset lifecycle.
#ifndef ORDX_RECMGR_LIFECYCLE_DATASET_REGISTRY_H
#define ORDX_RECMGR_LIFECYCLE_DATASET_REGISTRY_H

#include <cstdint>

namespace recmgr::lifecycle {

// Records that the control block `handle` was made by an open. Never fails:
// the list is a fixed bit set over every 16-bit handle. Handle 0 is ignored.
// REQUIRES: the frame lock is held (as for every function here).
void remember_dataset(uint16_t handle);

// Removes `handle` from the list (nothing happens when it is not there).
void forget_dataset(uint16_t handle);

// True when `handle` is in the list.
bool is_remembered_dataset(uint16_t handle);

// The first handle in the list above `after` (0 to start), or 0 when there
// is none.
uint16_t next_remembered_dataset(uint16_t after);

}  // namespace recmgr::lifecycle

#endif  // ORDX_RECMGR_LIFECYCLE_DATASET_REGISTRY_H
