// recmgr/engine/first_key_cache.cc - keeping the first-key cache and
// answering a search's probes from it. Part of the page engine.
#include "recmgr/engine/first_key_cache.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "recmgr/engine/entry_order.h"

namespace recmgr::engine {

using files::ControlBlock;

namespace {

// One position's record: 8 bytes.
struct PageRecord {
  uint32_t keyOffset = 0;  // where its key starts in the arena
  uint8_t keyLength = 0;
  uint8_t state : 7 = 0;      // a CachedState
  uint8_t confirmed : 1 = 0;  // the first key follows the page before
  int16_t fragment = 0;
};
static_assert(sizeof(PageRecord) == 8);

constexpr auto kUnknown = static_cast<uint8_t>(CachedState::kUnknown);
constexpr auto kNoEntries = static_cast<uint8_t>(CachedState::kNoEntries);
constexpr auto kFirstKey = static_cast<uint8_t>(CachedState::kFirstKey);
// The arena is packed when its dead bytes pass both its live bytes and
// this many.
constexpr std::size_t kPackThreshold = 4096;

}  // namespace

// The records by position - 1, and the keys they point into.
struct FirstKeyCache {
  std::vector<PageRecord> pages;
  std::vector<uint8_t> arena;
  std::size_t liveBytes = 0;

  std::span<const uint8_t> key(const PageRecord& r) const {
    return std::span<const uint8_t>(arena).subspan(r.keyOffset, r.keyLength);
  }

  // Makes position `index` + 1 unknown, counting its key's bytes as dead.
  void forget(std::size_t index) {
    PageRecord& r = pages[index];
    if (r.state == kFirstKey) liveBytes -= r.keyLength;
    r = PageRecord{};
  }

  // Copies the live keys into a new arena.
  void pack() {
    std::vector<uint8_t> packed;
    packed.reserve(liveBytes + kPackThreshold);
    for (PageRecord& r : pages) {
      if (r.state != kFirstKey) continue;
      const auto k = key(r);
      r.keyOffset = static_cast<uint32_t>(packed.size());
      packed.insert(packed.end(), k.begin(), k.end());
    }
    arena.swap(packed);
  }

  void record(std::size_t index, const std::optional<EntryView>& first) {
    if (index >= pages.size()) pages.resize(index + 1);
    PageRecord& r = pages[index];
    if (!first) {
      forget(index);
      r.state = kNoEntries;
      return;
    }
    if (r.state == kFirstKey && std::ranges::equal(key(r), first->key)) {
      if (r.fragment != first->fragment) r.confirmed = 0;
      r.fragment = first->fragment;
      return;
    }
    forget(index);
    if (arena.size() - liveBytes > std::max(liveBytes, kPackThreshold)) {
      pack();
    }
    const std::size_t at = arena.size();
    arena.insert(arena.end(), first->key.begin(), first->key.end());
    r.keyOffset = static_cast<uint32_t>(at);
    r.keyLength = static_cast<uint8_t>(first->key.size());
    r.fragment = first->fragment;
    r.state = kFirstKey;
    liveBytes += r.keyLength;
  }
};

namespace {

FirstKeyCache* cache_of(const ControlBlock& cb) { return cb.firstKeyCache; }

// The cache, made when the setting allows one and there is none yet.
FirstKeyCache* cache_for_update(ControlBlock& cb) {
  if (cb.cacheCapacity == 0) return nullptr;
  if (cb.firstKeyCache == nullptr) {
    cb.firstKeyCache = new (std::nothrow) FirstKeyCache;
    cb.cacheCount = 0;
    if (cb.firstKeyCache == nullptr) cb.cacheCapacity = 0;
  }
  return cache_of(cb);
}

// Drops the cache and stops making it (out of memory).
void give_up_cache(ControlBlock& cb) {
  cache_discard(cb);
  cb.cacheCapacity = 0;
}

bool recordable(const std::optional<EntryView>& first) {
  return !first || first->key.size() <= std::numeric_limits<uint8_t>::max();
}

}  // namespace

void cache_put(ControlBlock& cb, uint16_t position,
               const std::optional<EntryView>& first, int shift) {
  FirstKeyCache* cache = cache_for_update(cb);
  if (cache == nullptr || position == 0) return;
  const std::size_t index = position - 1u;
  try {
    if (recordable(first)) {
      const bool was_known =
          index < cache->pages.size() && cache->pages[index].state != kUnknown;
      cache->record(index, first);
      if (!was_known) ++cb.cacheCount;
    } else {
      cache_remove(cb, position);
    }
    if (shift > 0 && cache->pages.size() > position) {
      cache->pages.insert(cache->pages.begin() + position, PageRecord{});
      // The page after the new one has another page before it now.
      if (cache->pages.size() > position + 1u) {
        cache->pages[position + 1u].confirmed = 0;
      }
    }
  } catch (const std::bad_alloc&) {
    // The cache only saves reads: without memory for it the searches read
    // the pages, so running out is not the call's failure.
    give_up_cache(cb);
  }
}

void cache_remove(ControlBlock& cb, uint16_t position) {
  FirstKeyCache* cache = cache_of(cb);
  if (cache == nullptr || position == 0) return;
  const std::size_t index = position - 1u;
  if (index >= cache->pages.size()) return;
  if (cache->pages[index].state != kUnknown) --cb.cacheCount;
  cache->forget(index);
}

void cache_shift_down(ControlBlock& cb, uint16_t position) {
  cache_remove(cb, position);
  FirstKeyCache* cache = cache_of(cb);
  if (cache == nullptr || position == 0 || position > cache->pages.size()) {
    return;
  }
  cache->pages.erase(cache->pages.begin() + (position - 1));
  // The page that moved into `position` has another page before it now.
  if (position <= cache->pages.size()) {
    cache->pages[position - 1u].confirmed = 0;
  }
}

bool cache_head_confirmed(const ControlBlock& cb, uint16_t position) {
  const FirstKeyCache* cache = cache_of(cb);
  if (cache == nullptr || position == 0 || position > cache->pages.size()) {
    return false;
  }
  const PageRecord& r = cache->pages[position - 1u];
  return r.state == kFirstKey && r.confirmed != 0;
}

void cache_confirm_head(ControlBlock& cb, uint16_t position) {
  FirstKeyCache* cache = cache_of(cb);
  if (cache == nullptr || position == 0 || position > cache->pages.size()) {
    return;
  }
  PageRecord& r = cache->pages[position - 1u];
  if (r.state == kFirstKey) r.confirmed = 1;
}

void cache_discard(ControlBlock& cb) {
  delete cache_of(cb);
  cb.firstKeyCache = nullptr;
  cb.cacheCount = 0;
}

void cache_release(ControlBlock& cb) { cache_discard(cb); }

std::optional<CacheOrder> cache_order(const ControlBlock& cb, int32_t index,
                                      std::span<const uint8_t> key) {
  const FirstKeyCache* cache = cache_of(cb);
  if (cache == nullptr) return std::nullopt;
  const auto& pages = cache->pages;
  if (index < 0 || static_cast<std::size_t>(index) >= pages.size()) {
    return std::nullopt;
  }
  for (int32_t j = index; j >= 0; --j) {
    const PageRecord& r = pages[static_cast<std::size_t>(j)];
    if (r.state == kUnknown) return std::nullopt;
    if (r.state == kNoEntries) continue;
    EntryView first;
    first.fragment = r.fragment;
    first.key = cache->key(r);
    return CacheOrder{compare_entry(first, key, EntryOrder::kStartOfRecord), j,
                      r.confirmed != 0};
  }
  return CacheOrder{-1, index};
}

CachedState read_cached_page(const ControlBlock& cb, uint16_t position,
                             CachedKey& out) {
  out = CachedKey{};
  const FirstKeyCache* cache = cache_of(cb);
  if (cache == nullptr || position == 0 || position > cache->pages.size()) {
    return CachedState::kUnknown;
  }
  const PageRecord& r = cache->pages[position - 1u];
  if (r.state == kFirstKey) {
    const auto k = cache->key(r);
    out.fragment = r.fragment;
    out.keyLength = k.size();
    std::ranges::copy(k, out.key.begin());
  }
  return static_cast<CachedState>(r.state);
}

}  // namespace recmgr::engine
