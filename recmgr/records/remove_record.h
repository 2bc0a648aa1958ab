// recmgr/records/remove_record.h - ODXDELETE below the export frame: the
// record under a primary key removed together with every secondary index
// key that points to it. Part of the record operations layer.
//
//   1. checks (writable, layout, key)         nothing written
//   2. the old record read; its secondary values taken
//   3. modificationCount + 1
//   4. the secondary index keys deleted       a failure gives 346
//   5. the record deleted, recordCount - 1    a failure gives 347 (the
//                                             secondary keys are gone)
#ifndef ORDX_RECMGR_RECORDS_REMOVE_RECORD_H
#define ORDX_RECMGR_RECORDS_REMOVE_RECORD_H

#include <cstdint>

#include "include/ordxhost.h"

namespace recmgr::records {

// ODXDELETE on the owned dataset `handle` for the primary key `key`.
// Returns 0; the attach's code (attach_failure_code) when the dataset
// cannot be attached; 3 when it is not writable; 7 for a dataset without
// layout; 5 or 6 for the key (as take_primary_key); 1 when no record is
// stored under it, or another code of the read; the codes of
// take_secondary_values (5, 16, 501, 555); 346, 347, or the engine's code
// of the delete for a dataset without secondary keys; the detach's code
// when all else succeeded. The engine's cursor is left between entries
// once a delete has run. The dataset is released with detach_dataset.
// REQUIRES: the frame lock is held; `handle` passed the ownership test.
[[nodiscard]] int remove_record(uint16_t handle, HSTR key);

}  // namespace recmgr::records

#endif  // ORDX_RECMGR_RECORDS_REMOVE_RECORD_H
