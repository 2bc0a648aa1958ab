// strkit/packed/memory_bounds.cc - caller memory limits through the global
// memory table and the host string interface.
#include "strkit/packed/memory_bounds.h"

#include "host/host_string.h"
#include "include/lexorn.h"

namespace strkit::packed {

// Finds the block from the address, then locks it only to learn its base; the lock is released at
// once and only the base value is used after that.
int bytes_to_block_end(const void* address, std::size_t& bytes) {
  if (address == nullptr) return kNotInBlock;
  const uint16_t block = GlobalHandle(address);
  if (block == 0) return kNotInBlock;
  const auto* base = static_cast<const uint8_t*>(GlobalLock(block));
  const uint32_t size = GlobalSize(block);
  if (base == nullptr) return SS_MALFORMED;
  (void)GlobalUnlock(block);
  // GlobalHandle found the address inside the block; check it all the same.
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  const uintptr_t start = reinterpret_cast<uintptr_t>(base);
  // A 100-byte block at base B with address B + 30 gives bytes = 70; an address at or past B + 100
  // is refused.
  if (at < start || at - start >= size) return SS_MALFORMED;
  bytes = size - (at - start);
  return 0;
}

int record_extent(void* record, std::span<uint8_t>& extent) {
  std::size_t bytes = 0;
  // Every failure, kNotInBlock included, becomes SS_MALFORMED here, so a record outside any block
  // is refused.
  if (const int rc = bytes_to_block_end(record, bytes); rc != 0) {
    return SS_MALFORMED;
  }
  extent = std::span<uint8_t>(static_cast<uint8_t*>(record), bytes);
  return 0;
}

int check_trusted_access(const void* address, std::size_t bytes) {
  std::size_t to_end = 0;
  const int rc = bytes_to_block_end(address, to_end);
  // An address in no known block passes unchecked; only a block that ends too early refuses it.
  if (rc == kNotInBlock) return 0;
  if (rc != 0) return rc;
  return to_end >= bytes ? 0 : SS_MALFORMED;
}

bool string_handle_valid(HSTR handle) {
  // A handle of 0 is refused without asking the host.
  return handle != 0 && host::host_string_chars(handle) != nullptr;
}

}  // namespace strkit::packed
