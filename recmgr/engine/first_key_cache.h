// recmgr/engine/first_key_cache.h - the first-key cache: the first keys of
// some pages, in memory, to narrow a search before any disk access. Part of
// the page engine.
//
// The cache is one moveable global block (cacheHandle) of cacheCount slots
// in use out of cacheCapacity, in ascending order of position (and so of
// key). Byte order: little-endian. One slot (cacheSlotSize = keySlotSize +
// 7 bytes):
//
// Offset | Width           | Name     | Meaning
// -------+-----------------+----------+-----------------------------------
//      0 |             i32 | position | page position (1-based, key order)
//      4 |             i16 | fragment | fragment number of its first entry
//      6 | keySlotSize + 1 | key      | its first key, then 0 and zero fill
//
// Invariants:
//   1. positions strictly ascend over the slots in use;
//   2. a slot holds the first key of the page now at its position; a page
//      without entries, or whose first key is longer than keySlotSize, has
//      no slot (its slot is removed rather than left stale);
//   3. slots past cacheCount are zero.
// Before the block exists cacheCapacity holds the setting given at open:
// 0 no cache; 0xFFFF an 8,192-byte budget; 0xFFFE 65,500 bytes; n (1 to
// 0xFFFD) n x 1,024 bytes, at most 65,500. Making the block replaces it by
// the slot count; after cache_discard the block is made again with that
// same count. Running out of memory is no error: the cache is dropped.
#ifndef ORDX_RECMGR_ENGINE_FIRST_KEY_CACHE_H
#define ORDX_RECMGR_ENGINE_FIRST_KEY_CACHE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "recmgr/engine/page.h"
#include "recmgr/files/control_block.h"
#include "recmgr/files/header_format.h"

namespace recmgr::engine {

inline constexpr std::size_t kCachePositionOffset = 0;
inline constexpr std::size_t kCacheFragmentOffset = 4;
inline constexpr std::size_t kCacheKeyOffset = 6;
// Slot bytes besides keySlotSize: position, fragment and the key's 0.
inline constexpr std::size_t kCacheSlotOverhead = kCacheKeyOffset + 1;
inline constexpr uint16_t kCacheSettingDefault = 0xFFFF;  // 8,192 bytes
inline constexpr uint16_t kCacheSettingLarge = 0xFFFE;    // 65,500 bytes
inline constexpr std::size_t kCacheDefaultBudget = 8192;
inline constexpr std::size_t kCacheLargestBudget = 65500;

// The slot count a setting gives with slots of `slot_size` bytes.
uint16_t cache_slot_count(uint16_t setting, std::size_t slot_size);

// Records the first entry of the page at `position` (none: the page has no
// entries, and its slot is removed). A full cache overwrites the slot whose
// position is nearer (the later one at equal distance). With `shift` > 0
// every slot after the position moves up by one (a page was inserted after
// it).
void cache_put(files::ControlBlock& cb, uint16_t position,
               const std::optional<EntryView>& first, int shift);

// Removes the slot of `position`, if there is one.
void cache_remove(files::ControlBlock& cb, uint16_t position);

// Subtracts 1 from every cached position at or above `position`.
void cache_shift_down(files::ControlBlock& cb, uint16_t position);

// Frees the cache; the next cache_put makes it again with the same count.
void cache_discard(files::ControlBlock& cb);

// Frees the cache and forgets its slot size (the key slot size changes).
void cache_release(files::ControlBlock& cb);

// Narrows the zero-based page range [lo, hi] that can hold `key` with a
// binary search over the slots in use (a single slot narrows nothing).
void narrow_by_cache(files::ControlBlock& cb, std::span<const uint8_t> key,
                     int32_t& lo, int32_t& hi);

// One slot as the cache holds it (for checks and tests).
struct CachedKey {
  int32_t position = 0;
  int16_t fragment = 0;
  std::size_t keyLength = 0;
  std::array<uint8_t, files::kMaxKeySlotSize + 1> key{};
};

// Reads slot `index` (0-based, below cacheCount). Returns false when there
// is no such slot or the cache cannot be locked.
bool read_cache_slot(files::ControlBlock& cb, uint16_t index, CachedKey& out);

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_FIRST_KEY_CACHE_H
