// recmgr/engine/deliver_record.h - turning the record at the cursor into a
// record data block, gathering the fragments of a record that spans
// several entries. Part of the page engine; the block's layout is in
// page_format.h.
#ifndef ORDX_RECMGR_ENGINE_DELIVER_RECORD_H
#define ORDX_RECMGR_ENGINE_DELIVER_RECORD_H

#include <cstdint>
#include <memory>
#include <span>

#include "recmgr/engine/page.h"
#include "recmgr/files/control_block.h"

namespace recmgr::engine {

// Delivers the record of `entry` into `*destination`: the handle of a new,
// unlocked moveable block (length word, data; data length + 3 bytes) that
// the caller owns and frees, or 0 for a record without data. A first
// fragment gathers forwards with next_entry (the cursor ends on the last
// fragment), a last fragment backwards with previous_entry (the cursor ends
// on the first). Returns 0, or: 321 for a middle fragment; 1234 (one
// fragment) or 444 (several) when `destination` is null and there is data;
// 12 when a block cannot be had; 333 when another record breaks the chain;
// 555 when the fragments run out (a failed step leaves its code in
// lastError); 666 when the data exceed the 65,500-byte gathering block.
// REQUIRES: `cb` is attached and `entry` is the entry at the cursor.
[[nodiscard]] int deliver_record(files::ControlBlock& cb,
                                 const EntryView& entry, uint16_t* destination);

// The data of the record of `entry` without a record data block: a record
// of one fragment is viewed where it stands in the page buffer, one of
// several is gathered (as deliver_record gathers) into `gathered`, made
// of kAssemblySize bytes when it is null. `data` is valid until the
// cursor's page or `gathered` changes. Returns 0, or the codes of
// deliver_record but 1234 and 444 (12 when `gathered` cannot be made).
// REQUIRES: `cb` is attached and `entry` is the entry at the cursor.
[[nodiscard]] int view_record(files::ControlBlock& cb, const EntryView& entry,
                              std::unique_ptr<uint8_t[]>& gathered,
                              std::span<const uint8_t>& data);

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_DELIVER_RECORD_H
