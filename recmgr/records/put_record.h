// recmgr/records/put_record.h - ODXPUT below the export frame: a host
// record variable encoded with the dataset's layout and stored under its
// primary key, the secondary index kept in step. Part of the record
// operations layer.
//
//   1. checks (writable, layout, key)                nothing written
//   2. the old record read (secondary keys, or add / replace mode)
//   3. the record encoded, its secondary values taken
//   4. modificationCount + 1                         the header changes
//   5. insert_record of the record                   a failure stops here
//   6. recordCount + 1 when a record was added
//   7. the secondary index keys updated              a failure gives 348
#ifndef ORDX_RECMGR_RECORDS_PUT_RECORD_H
#define ORDX_RECMGR_RECORDS_PUT_RECORD_H

#include <cstdint>

#include "include/ordxhost.h"

namespace recmgr::records {

// ODXPUT on the owned dataset `handle` with the primary key `key`, the host
// record variable `record` and the decoded put mode `mode` (flag_words.h).
// Returns 0; the attach's code (attach_failure_code) when the dataset
// cannot be attached; 3 when it is not writable; 7 for a dataset without
// layout; 5 or 6 for the key (see read_key_argument; 6 also when it is
// empty or longer than the primary key allows); 2 for an add of a stored
// key or a replace of a missing one; the code of a failed look-up of the
// stored record (anything but "not found"); the code of
// take_secondary_values for the stored record when it is not damage (555
// when its block cannot be locked, say; 16 and 501 mean a damaged record,
// whose index keys are found by walking the index instead), with nothing
// written; the
// codes of encode_record (5, 12, 456); of take_secondary_values for the new
// record (5, 16, 501, 555); of insert_record; 348 when the secondary index
// cannot be updated after the record was written; the detach's code when
// all else succeeded. Any failure undoes the call (DatasetCall::end_write).
// The saved error word is set at every put that attaches: after 11, or
// 348 for want of a page, codes::kDetailDatasetFull (the page map is full)
// or codes::kDetailDiskFull (the disk is), else 0.
// REQUIRES: the frame lock is held; `handle` passed the ownership test.
[[nodiscard]] int put_record(uint16_t handle, HSTR key, void* record,
                             uint16_t mode);

}  // namespace recmgr::records

#endif  // ORDX_RECMGR_RECORDS_PUT_RECORD_H
