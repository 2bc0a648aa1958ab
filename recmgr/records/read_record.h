// recmgr/records/read_record.h - reading the record stored under a primary
// key into a host record variable, decoded with the dataset's layout. Part
// of the record operations layer.
#ifndef ORDX_RECMGR_RECORDS_READ_RECORD_H
#define ORDX_RECMGR_RECORDS_READ_RECORD_H

#include <span>
#include <string_view>

#include "recmgr/files/control_block.h"

namespace recmgr::records {

// The dataset's layout (layoutText up to its NUL).
std::string_view layout_of(const files::ControlBlock& cb);

// Copies `primary` into the primary key's work value, reads the record
// stored under it and decodes it into the host record variable `record`.
// Returns 0; 7 when `primary` holds 01h; 1 (ORD_NOT_FOUND) when no record
// is stored under it; an engine code of the search or the delivery; a code
// of decode_record (5, 12, 456, 502). The record is decoded from the page
// buffer (from a buffer of its own when it spans several entries): no
// record data block is made.
// REQUIRES: `cb` is attached and has descriptors.
[[nodiscard]] int read_record_into(files::ControlBlock& cb,
                                   std::span<const char> primary, void* record);

}  // namespace recmgr::records

#endif  // ORDX_RECMGR_RECORDS_READ_RECORD_H
