// recmgr/layout/host_record.cc - the fence of a host record variable and the
// usability of string handles, through global memory and the host string
// interface. Part of the layout layer.
#include "recmgr/layout/host_record.h"

#include "host/host_string.h"
#include "recmgr/codes/return_codes.h"

namespace recmgr::layout {

int host_record_extent(void* address, std::span<uint8_t>& extent) {
  extent = {};
  if (address == nullptr) return kRecordAddressUnusable;
  const uint16_t block = GlobalHandle(address);
  if (block == 0) return kRecordAddressUnusable;
  const auto* base = static_cast<const uint8_t*>(GlobalLock(block));
  if (base == nullptr) return kRecordAddressUnusable;
  const uint32_t size = GlobalSize(block);
  GlobalUnlock(block);
  const auto at = reinterpret_cast<uintptr_t>(address);
  const auto start = reinterpret_cast<uintptr_t>(base);
  if (at < start || at - start >= size) return kRecordAddressUnusable;
  extent =
      std::span<uint8_t>(static_cast<uint8_t*>(address), size - (at - start));
  return 0;
}

bool host_string_usable(HSTR handle) {
  if (handle == 0) return false;
  // An unknown handle reports length 0, so only an empty text needs the
  // second question.
  return host::host_string_length(handle) > 0 ||
         host::host_string_chars(handle) != nullptr;
}

}  // namespace recmgr::layout
