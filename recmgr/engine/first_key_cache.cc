// recmgr/engine/first_key_cache.cc - keeping the first-key cache. Part of
// the page engine.
#include "recmgr/engine/first_key_cache.h"

#include <algorithm>
#include <cstring>

#include "include/ordxhost.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/key_order.h"

namespace recmgr::engine {

namespace {

using files::load_i16;
using files::load_i32;
using files::store_i16;
using files::store_i32;

// The cache block, locked for the life of this object.
class LockedCache {
 public:
  explicit LockedCache(ControlBlock& cb) : cb_(cb) {
    if (cb.cacheHandle == 0 || cb.cacheSlotSize == 0) return;
    auto* base = static_cast<uint8_t*>(GlobalLock(cb.cacheHandle));
    if (base == nullptr) return;
    const std::size_t size = std::size_t{cb.cacheCapacity} * cb.cacheSlotSize;
    if (GlobalSize(cb.cacheHandle) < size) {
      GlobalUnlock(cb.cacheHandle);
      return;
    }
    bytes_ = std::span<uint8_t>(base, size);
  }
  ~LockedCache() {
    if (!bytes_.empty()) GlobalUnlock(cb_.cacheHandle);
  }
  LockedCache(const LockedCache&) = delete;
  LockedCache& operator=(const LockedCache&) = delete;

  explicit operator bool() const { return !bytes_.empty(); }
  std::span<uint8_t> slot(std::size_t i) {
    return bytes_.subspan(i * cb_.cacheSlotSize, cb_.cacheSlotSize);
  }
  int32_t position(std::size_t i) {
    return load_i32(slot(i), kCachePositionOffset);
  }
  // Moves slots [from, count) by one: up (a gap at `from`) or down.
  void move_up(std::size_t from, std::size_t count) {
    uint8_t* at = slot(from).data();
    std::memmove(at + cb_.cacheSlotSize, at,
                 (count - from) * cb_.cacheSlotSize);
  }
  void move_down(std::size_t from, std::size_t count) {
    uint8_t* at = slot(from).data();
    std::memmove(at - cb_.cacheSlotSize, at,
                 (count - from) * cb_.cacheSlotSize);
  }

 private:
  ControlBlock& cb_;
  std::span<uint8_t> bytes_;
};

std::size_t slot_size_for(const ControlBlock& cb) {
  return std::size_t{key_slot_size(cb)} + kCacheSlotOverhead;
}

// Makes the cache block. False (and no cache from now on) when it cannot be
// made.
bool make_cache(ControlBlock& cb) {
  const std::size_t slot_size = slot_size_for(cb);
  const bool remade = cb.cacheSlotSize == slot_size;
  const uint16_t count =
      remade ? cb.cacheCapacity : cache_slot_count(cb.cacheCapacity, slot_size);
  const uint16_t handle =
      count == 0 ? 0 : GlobalAlloc(GHND, uint32_t{count} * slot_size);
  if (handle == 0) {
    cb.cacheCapacity = 0;
    return false;
  }
  cb.cacheHandle = handle;
  cb.cacheCapacity = count;
  cb.cacheSlotSize = static_cast<uint16_t>(slot_size);
  cb.cacheCount = 0;
  return true;
}

// The first slot whose position is `position` or greater (cacheCount when
// none is).
std::size_t lower_bound(LockedCache& cache, std::size_t count,
                        int32_t position) {
  std::size_t lo = 0;
  std::size_t hi = count;
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (cache.position(mid) < position) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Adds 1 to every position above `position`.
void shift_up_after(LockedCache& cache, std::size_t count, int32_t position) {
  for (std::size_t i = 0; i < count; ++i) {
    const int32_t p = cache.position(i);
    if (p > position)
      (void)store_i32(cache.slot(i), kCachePositionOffset, p + 1);
  }
}

// The slot that records `position`: its own slot when it has one, else a
// new slot in position order (later slots move up); a full cache
// overwrites a neighbour, the nearer one of two. `grows` tells whether the
// cache gains a slot.
std::size_t choose_slot(ControlBlock& cb, LockedCache& cache, int32_t position,
                        bool& grows) {
  const std::size_t count = cb.cacheCount;
  const bool full = count >= cb.cacheCapacity;
  std::size_t i = lower_bound(cache, count, position);
  grows = !full;
  if (i < count && cache.position(i) == position) {
    grows = false;
  } else if (i < count && !full) {
    cache.move_up(i, count);
  } else if (i < count && i > 0) {
    const int64_t before = int64_t{position} - cache.position(i - 1);
    const int64_t after = int64_t{cache.position(i)} - position;
    if (before < after) i = i - 1;
  }
  if (i >= cb.cacheCapacity) i = cb.cacheCapacity - 1u;
  return i;
}

void fill_slot(std::span<uint8_t> slot, int32_t position, int16_t fragment,
               std::span<const uint8_t> key) {
  std::fill(slot.begin(), slot.end(), uint8_t{0});
  (void)store_i32(slot, kCachePositionOffset, position);
  (void)store_i16(slot, kCacheFragmentOffset, fragment);
  std::copy(key.begin(), key.end(), slot.begin() + kCacheKeyOffset);
}

// The key as a slot records it: up to its first 0 byte. Empty when it
// would not fit the slot whole.
std::span<const uint8_t> recordable_key(const ControlBlock& cb,
                                        std::span<const uint8_t> key) {
  const auto end = std::find(key.begin(), key.end(), uint8_t{0});
  key = key.first(static_cast<std::size_t>(end - key.begin()));
  return key.size() <= key_slot_size(cb) ? key : std::span<const uint8_t>();
}

}  // namespace

uint16_t cache_slot_count(uint16_t setting, std::size_t slot_size) {
  std::size_t budget = 0;
  if (setting == kCacheSettingDefault) {
    budget = kCacheDefaultBudget;
  } else if (setting == kCacheSettingLarge) {
    budget = kCacheLargestBudget;
  } else {
    budget =
        std::min<std::size_t>(std::size_t{setting} * 1024, kCacheLargestBudget);
  }
  return slot_size == 0 ? 0 : static_cast<uint16_t>(budget / slot_size);
}

void cache_put(ControlBlock& cb, uint16_t position,
               const std::optional<EntryView>& first, int shift) {
  if (cb.cacheCapacity == 0) return;
  const auto key =
      first ? recordable_key(cb, first->key) : std::span<const uint8_t>();
  if (key.empty()) {
    cache_remove(cb, position);
    if (shift > 0) {
      if (LockedCache cache(cb); cache) {
        shift_up_after(cache, cb.cacheCount, position);
      }
    }
    return;
  }
  if (cb.cacheHandle == 0 && !make_cache(cb)) return;
  LockedCache cache(cb);
  if (!cache) {
    cache_discard(cb);
    return;
  }
  bool grows = false;
  const std::size_t i = choose_slot(cb, cache, position, grows);
  fill_slot(cache.slot(i), position, first->fragment, key);
  if (grows) ++cb.cacheCount;
  if (shift > 0) shift_up_after(cache, cb.cacheCount, position);
}

void cache_remove(ControlBlock& cb, uint16_t position) {
  if (cb.cacheHandle == 0 || cb.cacheCount == 0) return;
  LockedCache cache(cb);
  if (!cache) {
    cache_discard(cb);
    return;
  }
  const std::size_t count = cb.cacheCount;
  const std::size_t i = lower_bound(cache, count, position);
  if (i >= count || cache.position(i) != position) return;
  if (i + 1 < count) cache.move_down(i + 1, count);
  const auto last = cache.slot(count - 1);
  std::fill(last.begin(), last.end(), uint8_t{0});
  --cb.cacheCount;
}

void cache_shift_down(ControlBlock& cb, uint16_t position) {
  if (cb.cacheHandle == 0) return;
  LockedCache cache(cb);
  if (!cache) {
    cache_discard(cb);
    return;
  }
  for (std::size_t i = 0; i < cb.cacheCount; ++i) {
    const int32_t p = cache.position(i);
    if (p >= position) {
      (void)store_i32(cache.slot(i), kCachePositionOffset, p - 1);
    }
  }
}

void cache_discard(ControlBlock& cb) {
  if (cb.cacheHandle != 0) GlobalFree(cb.cacheHandle);
  cb.cacheHandle = 0;
  cb.cacheCount = 0;
}

void cache_release(ControlBlock& cb) {
  cache_discard(cb);
  cb.cacheSlotSize = 0;
}

void narrow_by_cache(ControlBlock& cb, std::span<const uint8_t> key,
                     int32_t& lo, int32_t& hi) {
  if (cb.cacheHandle == 0 || cb.cacheCount < 2) return;
  LockedCache cache(cb);
  if (!cache) return;
  int32_t s_lo = 0;
  int32_t s_hi = cb.cacheCount - 1;
  while (s_hi > s_lo) {
    const int32_t s = (s_lo + s_hi) / 2;
    const auto slot = cache.slot(static_cast<std::size_t>(s));
    const int32_t position = load_i32(slot, kCachePositionOffset);
    int c = compare_keys(slot.subspan(kCacheKeyOffset), key);
    if (c == 0 && !starts_record(load_i16(slot, kCacheFragmentOffset))) c = 1;
    if (c == 0) {
      lo = hi = position - 1;
      return;
    }
    if (c > 0) {
      hi = position - 1;
      if (hi < lo) {
        hi = lo;
        return;
      }
      s_hi = s - 1;
    } else {
      lo = position - 1;
      s_lo = s + 1;
    }
  }
}

bool read_cache_slot(ControlBlock& cb, uint16_t index, CachedKey& out) {
  if (index >= cb.cacheCount) return false;
  LockedCache cache(cb);
  if (!cache) return false;
  const auto slot = cache.slot(index);
  out.position = load_i32(slot, kCachePositionOffset);
  out.fragment = load_i16(slot, kCacheFragmentOffset);
  const auto key = slot.subspan(kCacheKeyOffset);
  const auto end = std::find(key.begin(), key.end(), uint8_t{0});
  out.keyLength = static_cast<std::size_t>(end - key.begin());
  out.key.fill(0);
  std::copy(key.begin(), end, out.key.begin());
  return true;
}

}  // namespace recmgr::engine
