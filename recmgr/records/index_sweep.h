// recmgr/records/index_sweep.h - the secondary index keys of a record whose
// stored bytes cannot be taken apart by the layout: found by walking the
// index rather than by the record's values. Part of the record operations
// layer; ODXPUT and ODXDELETE use it so that a damaged record can still be
// replaced or deleted without leaving index keys that name nothing.
#ifndef ORDX_RECMGR_RECORDS_INDEX_SWEEP_H
#define ORDX_RECMGR_RECORDS_INDEX_SWEEP_H

#include "recmgr/files/control_block.h"

namespace recmgr::records {

// True for the codes with which take_secondary_values refuses a stored
// record's bytes (a field past the end of the data, a value that is too
// long or holds 00h or 01h): the record is damaged, not the call.
bool stored_values_unreadable(int take_code);

// Deletes every secondary index key, of every secondary key of the layout,
// whose primary key part (after the first 01h) is the call's primary key
// (descriptor 0's newValue; letter case aside), and empties every
// descriptor's oldValue, since the old values are unknown. Returns 0 or the
// first engine failure.
// REQUIRES: `cb` is attached and has descriptors.
[[nodiscard]] int sweep_index_keys(files::ControlBlock& cb);

}  // namespace recmgr::records

#endif  // ORDX_RECMGR_RECORDS_INDEX_SWEEP_H
