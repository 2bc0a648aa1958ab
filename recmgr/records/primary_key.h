// recmgr/records/primary_key.h - the primary key of a put or delete: read
// from the host's argument, checked against the primary key's limits and
// kept in descriptor 0's newValue, from where its index key (FEh, key) is
// taken. Part of the record operations layer.
#ifndef ORDX_RECMGR_RECORDS_PRIMARY_KEY_H
#define ORDX_RECMGR_RECORDS_PRIMARY_KEY_H

#include <cstdint>
#include <span>

#include "include/ordxhost.h"
#include "recmgr/files/control_block.h"

namespace recmgr::records {

// Reads the host string `key` (read_key_argument) into descriptor 0's
// newValue. Returns 0; 5 or 6 as read_key_argument; 6 when it is empty
// after blank normalisation or longer than the primary key allows.
// REQUIRES: `cb` is attached and has descriptors.
[[nodiscard]] int take_primary_key(files::ControlBlock& cb, HSTR key);

// The index key of descriptor 0's newValue: FEh, then the primary key.
std::span<const uint8_t> primary_index_key(files::ControlBlock& cb);

}  // namespace recmgr::records

#endif  // ORDX_RECMGR_RECORDS_PRIMARY_KEY_H
