// recmgr/layout/host_record.h - the limits of a host record variable: the
// global memory block it must lie in, and whether a string handle found in
// it names a live string. Part of the layout layer.
#ifndef ORDX_RECMGR_LAYOUT_HOST_RECORD_H
#define ORDX_RECMGR_LAYOUT_HOST_RECORD_H

#include <cstdint>
#include <span>

#include "include/ordxhost.h"

namespace recmgr::layout {

// The fence check: `address` must lie in a live global memory block, and
// `extent` becomes the bytes from `address` to the block's end, which bound
// every field read or written. Returns 0, or kRecordAddressUnusable (456)
// for a null address, an address in no live block, or a block that cannot
// be locked to learn where it starts.
[[nodiscard]] int host_record_extent(void* address, std::span<uint8_t>& extent);

// True when `handle` names a live host string variable (never for 0).
bool host_string_usable(HSTR handle);

}  // namespace recmgr::layout

#endif  // ORDX_RECMGR_LAYOUT_HOST_RECORD_H
