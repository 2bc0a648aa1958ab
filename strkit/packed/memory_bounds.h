// strkit/packed/memory_bounds.h - the limits of caller memory: the record
// extent check, the handle validity check, and the bound that a known memory
// block puts on an address taken on trust.
#ifndef ORDX_STRKIT_PACKED_MEMORY_BOUNDS_H
#define ORDX_STRKIT_PACKED_MEMORY_BOUNDS_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "include/ordxhost.h"

namespace strkit::packed {

// bytes_to_block_end: `address` lies in no live global memory block.
inline constexpr int kNotInBlock = 1;

// Sets `bytes` to the number of bytes from `address` to the end of the live
// global block that holds it. Returns 0, kNotInBlock, or SS_MALFORMED when
// the block cannot be locked to learn its base.
[[nodiscard]] int bytes_to_block_end(const void* address, std::size_t& bytes);

// The record extent check: `record` must lie in a live global block; `extent`
// becomes the bytes from `record` to that block's end, which bound every
// field the caller reads or writes. Returns 0 or SS_MALFORMED (null record,
// no block, or a block that cannot be locked).
[[nodiscard]] int record_extent(void* record, std::span<uint8_t>& extent);

// An address taken on trust (a numeric item's variable): refused with
// SS_MALFORMED when it lies in a live block that ends before `bytes` bytes
// from it. Other addresses, stack memory included, are used as given.
// Returns 0 or SS_MALFORMED.
[[nodiscard]] int check_trusted_access(const void* address, std::size_t bytes);

// The handle validity check for a non-zero handle found in a host record
// variable: true when it names a live string variable.
bool string_handle_valid(HSTR handle);

}  // namespace strkit::packed

#endif  // ORDX_STRKIT_PACKED_MEMORY_BOUNDS_H
