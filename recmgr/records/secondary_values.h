// recmgr/records/secondary_values.h - keeping the secondary index in step
// with the records: the secondary values of a record taken apart by the
// layout, and the index keys of changed values deleted and added. Part of
// the record operations layer; ODXPUT and ODXDELETE share these routines.
//
// A record's secondary values go to the key descriptors: `oldValue` for
// the record being replaced or deleted, `newValue` for the record being
// written (descriptor 0's newValue holds the call's primary key). Each
// non-empty value v of key field n has the index key (60h + n), v, 01h,
// primary key; an empty value has none.
#ifndef ORDX_RECMGR_RECORDS_SECONDARY_VALUES_H
#define ORDX_RECMGR_RECORDS_SECONDARY_VALUES_H

#include <cstdint>

#include "recmgr/files/control_block.h"

namespace recmgr::records {

enum class ValueTarget { kOld, kNew };

// Empties oldValue and newValue of every descriptor.
void clear_secondary_values(files::ControlBlock& cb);

// Walks the dataset's layout over the record data block `block` and puts
// the value of each key field, blank-normalised, into the target value of
// its descriptor. The walk stops at the layout's end, at the end of the
// data, or after the last key field; a record that ends before some key
// fields leaves their values empty. Returns 0; 5 for an empty layout or a
// character outside the grammar; 555 when there is no block or it cannot
// be locked; 16 (ORD_INVALID_SECONDARY_KEY) for a value longer than its
// key allows or holding 00h or 01h; 501 when a field runs past the end of
// the data (checked before a value is read). The block's length word is
// never trusted beyond the block.
// REQUIRES: `cb` is attached and has descriptors.
[[nodiscard]] int take_secondary_values(files::ControlBlock& cb, uint16_t block,
                                        ValueTarget target);

// For each secondary key whose old and new values differ (letter case
// aside): with `had_old`, deletes the index key of a non-empty old value
// (one already missing counts as deleted, and sets `old_key_missing`: the
// old record does not hold the values it was indexed under, so it is
// damaged); with `add_new`, adds the index key of a non-empty new value,
// without data. Keys whose values are equal keep their stored index key,
// letter case included. Returns 0 or the first engine failure; the
// descriptors before the failing one are done.
// REQUIRES: `cb` is attached and has descriptors; descriptor 0's newValue
// holds the primary key.
[[nodiscard]] int update_secondary_entries(files::ControlBlock& cb,
                                           bool had_old, bool add_new,
                                           bool& old_key_missing);

}  // namespace recmgr::records

#endif  // ORDX_RECMGR_RECORDS_SECONDARY_VALUES_H
