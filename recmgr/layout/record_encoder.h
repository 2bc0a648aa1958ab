// recmgr/layout/record_encoder.h - packing a host record variable into an
// encoded record (encoded_record_format.h). Part of the layout layer.
#ifndef ORDX_RECMGR_LAYOUT_RECORD_ENCODER_H
#define ORDX_RECMGR_LAYOUT_RECORD_ENCODER_H

#include <cstdint>
#include <string_view>

namespace recmgr::layout {

// Encodes the host record variable at `address` by `layout`. The record is
// measured first, then written into one new moveable block of exactly
// T + 2 bytes (length word T, then the data), whose handle goes to `block`
// unlocked; the caller owns and frees it. An encoding of no bytes makes no
// block (`block` 0). Host strings are read through the host string
// interface. Returns 0; 456 when `address` fails the fence check
// (host_record.h); 5 for a layout character outside the grammar, a layout
// longer than 255 characters, a field that does not lie wholly inside the
// address's block, a string handle that names no live string (or whose
// characters cannot be had), or an encoding longer than 65,499 bytes
// (kMaxEncodedLength: a record the engine could store but never deliver
// back; 5 keeps the codes a put can report); 12 when the block cannot be
// allocated or locked. `block` is 0 after every failure.
[[nodiscard]] int encode_record(void* address, std::string_view layout,
                                uint16_t& block);

}  // namespace recmgr::layout

#endif  // ORDX_RECMGR_LAYOUT_RECORD_ENCODER_H
