// recmgr/layout/record_decoder.h - unpacking an encoded record into a host
// record variable (encoded_record_format.h). Part of the layout layer.
#ifndef ORDX_RECMGR_LAYOUT_RECORD_DECODER_H
#define ORDX_RECMGR_LAYOUT_RECORD_DECODER_H

#include <cstdint>
#include <span>
#include <string_view>

namespace recmgr::layout {

// Decodes the record data block `block` (length word, then the data; 0 for
// a record without data) by `layout` into the host record variable at
// `address`. Numbers are copied, a fixed string is blank-filled and then
// takes its bytes, and a `$` field gets a new host string (its old string
// is released; a field decoded as empty holds 0). The walk stops when the
// data end at a field boundary, leaving later fields as they were; a failure
// leaves the fields before it filled. The block's length word is never
// trusted beyond the block's size. Returns 0 (also for no block, or a block
// that cannot be locked: nothing changed); 456 when `address` fails the
// fence check; 5 for a layout character outside the grammar, a field that
// does not lie wholly inside the address's block, or an empty field whose
// old handle names no live string; 502 (kStoredRecordTruncated) when the
// data end inside a field or a stored fixed string is longer than its
// field; 12 when a host string cannot be made (the field keeps its old
// string then).
[[nodiscard]] int decode_record(uint16_t block, std::string_view layout,
                                void* address);

// decode_record for a record's data given as bytes (no record data block;
// empty for a record without data).
[[nodiscard]] int decode_record_data(std::span<const uint8_t> data,
                                     std::string_view layout, void* address);

}  // namespace recmgr::layout

#endif  // ORDX_RECMGR_LAYOUT_RECORD_DECODER_H
