// platform/memory.cc - global memory blocks behind 16-bit handles: lock
// counts, resize, size and "which block holds this address". Platform layer.
//
// Handle values run from 1 to kLastHandle and are handed out round-robin:
// the search for a free value starts after the last value handed out, so a
// freed value comes back only after every other value has been used. A block
// of 0 bytes is a live handle with no memory (GlobalLock gives NULL and
// GlobalHandle never finds it); GlobalReAlloc can give it bytes later.
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "include/ordxhost.h"
#include "platform/dos.h"
#include "platform/hooks.h"
#include "platform/test_hooks.h"

namespace platform {
namespace {

// The highest handle value: every handle stays positive in a host's signed
// 16-bit integer, as file handles do.
constexpr uint16_t kLastHandle = 0x7FFF;

// The largest block (16 MiB); a larger request fails with error 8. The
// libraries' largest blocks (page map, page buffer, packed strings) are far
// below it, and it keeps a runaway size from exhausting the process.
constexpr uint32_t kMaxBlockBytes = UINT32_C(16) << 20;

// Bytes that GMEM_ZEROINIT does not clear are filled with this value, so code
// that forgets the flag fails in tests rather than passing by chance.
constexpr uint8_t kFillByte = 0xA5;

struct Block {
  std::unique_ptr<uint8_t[]> bytes;  // null for a block of 0 bytes
  uint32_t size = 0;
  uint32_t lockCount = 0;
  bool live = false;
};

// Blocks by handle value, in a flat table that grows to the highest handle
// handed out (handles are taken in turn, so it stays as short as it can).
struct MemoryTable {
  std::mutex mutex;
  std::vector<Block> blocks;  // index: handle value; 0 never live
  uint32_t liveCount = 0;
  std::map<uintptr_t, uint16_t> byAddress;  // base -> handle, size >= 1
  uint16_t next = 1;  // where the search for a free handle value starts

  bool is_live(uint16_t handle) const {
    return handle < blocks.size() && blocks[handle].live;
  }
};

MemoryTable& table() {
  static MemoryTable* t = new MemoryTable;  // outlives every static destructor
  return *t;
}

uintptr_t address_of(const Block& b) {
  return reinterpret_cast<uintptr_t>(b.bytes.get());
}

// Makes `size` bytes, the first `keep` copied from `old`, the rest zeroed or
// filled. Returns 0, or DOS_ERROR_NOT_ENOUGH_MEMORY.
[[nodiscard]] int make_bytes(uint32_t size, bool zero, const uint8_t* old,
                             uint32_t keep, std::unique_ptr<uint8_t[]>& out) {
  out.reset();
  if (size > kMaxBlockBytes) return DOS_ERROR_NOT_ENOUGH_MEMORY;
  if (size == 0) return 0;
  out.reset(new (std::nothrow) uint8_t[size]);
  if (!out) return DOS_ERROR_NOT_ENOUGH_MEMORY;
  if (keep > 0) std::memcpy(out.get(), old, keep);
  std::memset(out.get() + keep, zero ? 0 : kFillByte, size - keep);
  return 0;
}

// The next free handle value after the last one handed out, or 0 when every
// value is live.
uint16_t take_handle(MemoryTable& t) {
  for (uint32_t tried = 0; tried < kLastHandle; ++tried) {
    const uint16_t h = t.next;
    t.next = h == kLastHandle ? 1 : static_cast<uint16_t>(h + 1);
    if (!t.is_live(h)) return h;
  }
  return 0;
}

// The live block of `handle`, or null after setting error 6.
Block* find_block(MemoryTable& t, uint16_t handle) {
  if (!t.is_live(handle)) {
    DosSetExtendedError(DOS_ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &t.blocks[handle];
}

// Gives `b` (of `handle`) new memory of `size` bytes, keeping its contents.
// The block always moves, so an address kept across a resize is caught by
// the sanitizer build instead of working by chance.
[[nodiscard]] int resize_block(MemoryTable& t, uint16_t handle, Block& b,
                               uint32_t size, bool zero) {
  std::unique_ptr<uint8_t[]> fresh;
  const uint32_t keep = size < b.size ? size : b.size;
  if (int rc = make_bytes(size, zero, b.bytes.get(), keep, fresh); rc != 0) {
    return rc;
  }
  if (b.bytes) t.byAddress.erase(address_of(b));
  b.bytes = std::move(fresh);
  b.size = size;
  if (b.bytes) t.byAddress[address_of(b)] = handle;
  return 0;
}

}  // namespace
}  // namespace platform

using platform::Block;
using platform::MemoryTable;

extern "C" {

uint16_t GlobalAlloc(uint16_t flags, uint32_t bytes) {
  if (platform::hook_check(ORDX_OP_GLOBAL_ALLOC) != 0) return 0;
  const bool zero = (flags & GMEM_ZEROINIT) != 0;
  std::unique_ptr<uint8_t[]> mem;
  if (int rc = platform::make_bytes(bytes, zero, nullptr, 0, mem); rc != 0) {
    DosSetExtendedError(static_cast<uint16_t>(rc));
    return 0;
  }
  MemoryTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  const uint16_t h = platform::take_handle(t);
  if (h == 0) {
    DosSetExtendedError(DOS_ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (h >= t.blocks.size()) {
    try {
      t.blocks.resize(std::size_t{h} + 1);
    } catch (const std::bad_alloc&) {
      DosSetExtendedError(DOS_ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
  }
  Block& b = t.blocks[h];
  b.bytes = std::move(mem);
  b.size = bytes;
  b.lockCount = 0;
  b.live = true;
  ++t.liveCount;
  if (b.bytes) t.byAddress[platform::address_of(b)] = h;
  return h;
}

uint16_t GlobalReAlloc(uint16_t handle, uint32_t bytes, uint16_t flags) {
  if (platform::hook_check(ORDX_OP_GLOBAL_REALLOC) != 0) return 0;
  MemoryTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  Block* b = platform::find_block(t, handle);
  if (b == nullptr) return 0;
  if (bytes == b->size) return handle;
  const bool zero = (flags & GMEM_ZEROINIT) != 0;
  if (int rc = platform::resize_block(t, handle, *b, bytes, zero); rc != 0) {
    DosSetExtendedError(static_cast<uint16_t>(rc));
    return 0;
  }
  return handle;
}

void* GlobalLock(uint16_t handle) {
  if (platform::hook_check(ORDX_OP_GLOBAL_LOCK) != 0) return nullptr;
  MemoryTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  Block* b = platform::find_block(t, handle);
  if (b == nullptr) return nullptr;
  if (!b->bytes) {
    DosSetExtendedError(DOS_ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  ++b->lockCount;
  return b->bytes.get();
}

int GlobalUnlock(uint16_t handle) {
  MemoryTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  Block* b = platform::find_block(t, handle);
  if (b == nullptr) return 0;
  if (b->lockCount > 0) --b->lockCount;
  return b->lockCount > INT_MAX ? INT_MAX : static_cast<int>(b->lockCount);
}

uint16_t GlobalFree(uint16_t handle) {
  if (handle == 0) return 0;
  MemoryTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  Block* b = platform::find_block(t, handle);
  if (b == nullptr) return handle;
  if (b->bytes) t.byAddress.erase(platform::address_of(*b));
  *b = Block{};
  --t.liveCount;
  return 0;
}

uint32_t GlobalSize(uint16_t handle) {
  MemoryTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  const Block* b = platform::find_block(t, handle);
  return b == nullptr ? 0 : b->size;
}

uint16_t GlobalHandle(const void* address) {
  const auto a = reinterpret_cast<uintptr_t>(address);
  MemoryTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  auto it = t.byAddress.upper_bound(a);
  if (it != t.byAddress.begin()) {
    --it;
    if (t.is_live(it->second) && a - it->first < t.blocks[it->second].size) {
      return it->second;
    }
  }
  DosSetExtendedError(DOS_ERROR_INVALID_HANDLE);
  return 0;
}

uint32_t OrdxLiveBlocks(void) {
  MemoryTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  return t.liveCount;
}

}  // extern "C"
