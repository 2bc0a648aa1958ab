// recmgr/exports/dataset_argument.h - the ownership test that every export
// taking a dataset handle runs first.
#ifndef ORDX_RECMGR_EXPORTS_DATASET_ARGUMENT_H
#define ORDX_RECMGR_EXPORTS_DATASET_ARGUMENT_H

#include <cstdint>

namespace recmgr::exports {

// Reads the dataset handle argument into `*handle` and checks that the
// calling task opened it. Returns 0; 7 (ORD_BAD_PARAMETER_VALUE) when
// `dataset` is null; 4 (ORD_BAD_DATASET_NUMBER) for handle 0 or a handle
// that is not in the table for the calling task (`*handle` is then set
// but must not be used).
// REQUIRES: the frame lock is held; `handle` is not null.
[[nodiscard]] int owned_dataset(const int16_t* dataset, uint16_t* handle);

}  // namespace recmgr::exports

#endif  // ORDX_RECMGR_EXPORTS_DATASET_ARGUMENT_H
