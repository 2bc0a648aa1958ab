// platform/memory.cc - global memory blocks behind 16-bit handles: lock
// counts, resize, size and "which block holds this address". Platform layer.
//
// Handle values run from 1 to kLastHandle and are handed out round-robin:
// the search for a free value starts after the last value handed out, so a
// freed value comes back only after every other value has been used. A block
// of 0 bytes is a live handle with no memory (GlobalLock gives NULL and
// GlobalHandle never finds it); GlobalReAlloc can give it bytes later.
#include <array>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "include/ordxhost.h"
#include "platform/dos.h"
#include "platform/fork_tables.h"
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

// A block's fields are read without the mutex by GlobalLock, GlobalUnlock
// and GlobalSize, the calls made most, so they are atomics; every other
// change is made under the mutex. A caller that frees or resizes a block
// while another thread locks it has no valid pointer either way.
struct Block {
  std::atomic<uint8_t*> bytes{nullptr};  // owned (new[]); null for 0 bytes
  // The size, with kLive set while the block is live: set last when it is
  // made, cleared first when it is freed. One word, so a block costs 16
  // bytes in the table.
  std::atomic<uint32_t> sizeAndLive{0};
  std::atomic<uint32_t> lockCount{0};

  static constexpr uint32_t kLive = UINT32_C(1) << 31;
  bool live() const {
    return (sizeAndLive.load(std::memory_order_acquire) & kLive) != 0;
  }
  uint32_t size() const {
    return sizeAndLive.load(std::memory_order_relaxed) & ~kLive;
  }
};
static_assert(sizeof(Block) == 16);
static_assert(kMaxBlockBytes < Block::kLive);

// Blocks by handle value, in chunks of 256 made when a handle in them is
// first handed out and kept for the process's life, so a block found
// without the mutex never moves.
constexpr unsigned kChunkBits = 8;
constexpr uint16_t kChunkMask = (1u << kChunkBits) - 1;
constexpr std::size_t kChunks = (std::size_t{kLastHandle} >> kChunkBits) + 1;

struct Chunk {
  std::array<Block, std::size_t{1} << kChunkBits> blocks;
};

struct MemoryTable {
  std::mutex mutex;  // held to make, resize, free and find by address
  std::array<std::atomic<Chunk*>, kChunks> chunks{};
  uint32_t liveCount = 0;
  std::map<uintptr_t, uint16_t> byAddress;  // base -> handle, size >= 1
  uint16_t next = 1;  // where the search for a free handle value starts
};

MemoryTable& table() {
  static MemoryTable* t = new MemoryTable;  // outlives every static destructor
  return *t;
}

// The block of handle value `handle` when its chunk exists, else null.
Block* block_at(const MemoryTable& t, uint16_t handle) {
  if (handle == 0 || handle > kLastHandle) return nullptr;
  Chunk* chunk = t.chunks[handle >> kChunkBits].load(std::memory_order_acquire);
  return chunk == nullptr ? nullptr : &chunk->blocks[handle & kChunkMask];
}

bool is_live(const MemoryTable& t, uint16_t handle) {
  const Block* b = block_at(t, handle);
  return b != nullptr && b->live();
}

// The block of `handle`, its chunk made when missing; null when it cannot
// be. REQUIRES: the mutex is held.
Block* make_block_at(MemoryTable& t, uint16_t handle) {
  std::atomic<Chunk*>& slot = t.chunks[handle >> kChunkBits];
  if (slot.load(std::memory_order_relaxed) == nullptr) {
    Chunk* made = new (std::nothrow) Chunk;
    if (made == nullptr) return nullptr;
    slot.store(made, std::memory_order_release);
  }
  return block_at(t, handle);
}

uintptr_t address_of(const Block& b) {
  return reinterpret_cast<uintptr_t>(b.bytes.load(std::memory_order_relaxed));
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

// Gives `b` the bytes of `fresh` (null for none), with their size, and
// frees the old ones. REQUIRES: the mutex is held.
void replace_bytes(MemoryTable& t, uint16_t handle, Block& b,
                   std::unique_ptr<uint8_t[]> fresh, uint32_t size) {
  if (b.bytes.load(std::memory_order_relaxed) != nullptr) {
    t.byAddress.erase(address_of(b));
  }
  b.sizeAndLive.store(
      size | (b.sizeAndLive.load(std::memory_order_relaxed) & Block::kLive),
      std::memory_order_release);
  delete[] b.bytes.exchange(fresh.release(), std::memory_order_acq_rel);
  if (b.bytes.load(std::memory_order_relaxed) != nullptr) {
    t.byAddress[address_of(b)] = handle;
  }
}

// The next free handle value after the last one handed out, or 0 when every
// value is live.
uint16_t take_handle(MemoryTable& t) {
  for (uint32_t tried = 0; tried < kLastHandle; ++tried) {
    const uint16_t h = t.next;
    t.next = h == kLastHandle ? 1 : static_cast<uint16_t>(h + 1);
    if (!is_live(t, h)) return h;
  }
  return 0;
}

// The live block of `handle`, or null after setting error 6.
Block* find_block(const MemoryTable& t, uint16_t handle) {
  if (!is_live(t, handle)) {
    DosSetExtendedError(DOS_ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return block_at(t, handle);
}

// Gives `b` (of `handle`) new memory of `size` bytes, keeping its contents.
// The block always moves, so an address kept across a resize is caught by
// the sanitizer build instead of working by chance. REQUIRES: the mutex
// is held.
[[nodiscard]] int resize_block(MemoryTable& t, uint16_t handle, Block& b,
                               uint32_t size, bool zero) {
  std::unique_ptr<uint8_t[]> fresh;
  const uint32_t old_size = b.size();
  const uint32_t keep = size < old_size ? size : old_size;
  if (int rc = make_bytes(size, zero, b.bytes.load(std::memory_order_relaxed),
                          keep, fresh);
      rc != 0) {
    return rc;
  }
  replace_bytes(t, handle, b, std::move(fresh), size);
  return 0;
}

}  // namespace

// Held across a fork (fork_guard.cc), so the child never finds the table
// halfway through a change made on another thread.
void memory_lock_for_fork() { table().mutex.lock(); }
void memory_unlock_after_fork() { table().mutex.unlock(); }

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
  Block* b = h == 0 ? nullptr : platform::make_block_at(t, h);
  if (b == nullptr) {
    DosSetExtendedError(DOS_ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  b->lockCount.store(0, std::memory_order_relaxed);
  platform::replace_bytes(t, h, *b, std::move(mem), bytes);
  b->sizeAndLive.store(bytes | Block::kLive, std::memory_order_release);
  ++t.liveCount;
  return h;
}

uint16_t GlobalReAlloc(uint16_t handle, uint32_t bytes, uint16_t flags) {
  if (platform::hook_check(ORDX_OP_GLOBAL_REALLOC) != 0) return 0;
  MemoryTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  Block* b = platform::find_block(t, handle);
  if (b == nullptr) return 0;
  if (bytes == b->size()) return handle;
  const bool zero = (flags & GMEM_ZEROINIT) != 0;
  if (int rc = platform::resize_block(t, handle, *b, bytes, zero); rc != 0) {
    DosSetExtendedError(static_cast<uint16_t>(rc));
    return 0;
  }
  return handle;
}

void* GlobalLock(uint16_t handle) {
  if (platform::hook_check(ORDX_OP_GLOBAL_LOCK) != 0) return nullptr;
  Block* b = platform::find_block(platform::table(), handle);
  if (b == nullptr) return nullptr;
  uint8_t* bytes = b->bytes.load(std::memory_order_acquire);
  if (bytes == nullptr) {
    DosSetExtendedError(DOS_ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b->lockCount.fetch_add(1, std::memory_order_relaxed);
  return bytes;
}

int GlobalUnlock(uint16_t handle) {
  Block* b = platform::find_block(platform::table(), handle);
  if (b == nullptr) return 0;
  uint32_t count = b->lockCount.load(std::memory_order_relaxed);
  while (count > 0 && !b->lockCount.compare_exchange_weak(
                          count, count - 1, std::memory_order_relaxed)) {
  }
  if (count > 0) --count;
  return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

uint16_t GlobalFree(uint16_t handle) {
  if (handle == 0) return 0;
  MemoryTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  Block* b = platform::find_block(t, handle);
  if (b == nullptr) return handle;
  b->sizeAndLive.store(0, std::memory_order_release);  // no longer live
  platform::replace_bytes(t, handle, *b, nullptr, 0);
  b->lockCount.store(0, std::memory_order_relaxed);
  --t.liveCount;
  return 0;
}

uint32_t GlobalSize(uint16_t handle) {
  const Block* b = platform::find_block(platform::table(), handle);
  return b == nullptr ? 0 : b->size();
}

uint16_t GlobalHandle(const void* address) {
  const auto a = reinterpret_cast<uintptr_t>(address);
  MemoryTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  auto it = t.byAddress.upper_bound(a);
  if (it != t.byAddress.begin()) {
    --it;
    const Block* b = platform::block_at(t, it->second);
    if (platform::is_live(t, it->second) && a - it->first < b->size()) {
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
