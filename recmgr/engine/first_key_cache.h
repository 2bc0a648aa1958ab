// recmgr/engine/first_key_cache.h - the first-key cache: the first key of
// every page the dataset's pages have shown since it was opened, in
// memory, so that a search can name its page before any disk access. Part
// of the page engine.
//
// The cache is a C++ object owned by the control block (firstKeyCache). It
// records, for each page position (1-based, key order), one of:
//   unknown     - not seen since the cache was made (or since it changed
//                 in a way the cache was not told of: then it is dropped);
//   no entries  - the page has none;
//   first key   - the page's first entry: its whole key and its fragment.
// A first key also records whether it was confirmed to follow the page
// before it (the head check of page_head.h).
// Memory: 8 bytes per position and each recorded key once, packed in one
// arena (a key that changes leaves its old bytes behind until the arena is
// packed again, when they outgrow the live ones). With 16,379 pages and
// 255-byte keys that is about 4.1 MiB live, and up to as much again dead
// before a packing; with the benchmark's 12-byte keys (tag and 11 bytes)
// about 20 bytes a page.
//
// The cache is derived from the pages only: load_page and write_page record
// the page in the buffer, a split records both halves and moves the later
// positions up, a removed page takes its position out. Whatever changes
// pages without saying so (an undone call, a failure after the map
// changed, a rebuilt first-key file) drops the whole cache: a stale record
// is never kept.
//
// The open's cache setting (cacheCapacity): 0 means no cache at all, so
// every search reads first-key slots or pages; any other value (the
// default 0xFFFF, 0xFFFE, or n) turns the cache on. The sizes these
// settings once chose no longer bound it: the cache holds every page it
// has seen. Running out of memory is no error: the cache is dropped and
// not made again until the dataset is opened again.
#ifndef ORDX_RECMGR_ENGINE_FIRST_KEY_CACHE_H
#define ORDX_RECMGR_ENGINE_FIRST_KEY_CACHE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "recmgr/engine/page.h"
#include "recmgr/files/control_block.h"

namespace recmgr::engine {

inline constexpr uint16_t kCacheSettingDefault = 0xFFFF;
inline constexpr uint16_t kCacheSettingLarge = 0xFFFE;

// Records the first entry of the page at `position` (none: the page has no
// entries). With `shift` > 0 a page was inserted right after `position`:
// the later positions move up by one and the new one is unknown.
void cache_put(files::ControlBlock& cb, uint16_t position,
               const std::optional<EntryView>& first, int shift);

// Forgets what the cache records of `position` (it becomes unknown).
void cache_remove(files::ControlBlock& cb, uint16_t position);

// The page at `position` left the map: its record goes, and every later
// position moves down by one.
void cache_shift_down(files::ControlBlock& cb, uint16_t position);

// Whether the first entry the cache records for `position` was confirmed
// to follow the page before it (confirm_page_head), so that it need not be
// again. A confirmation lasts while the cache records that first entry
// unchanged and the page before it stays the same page: a changed first
// entry or fragment number, a page inserted before it or removed before it
// ends it.
bool cache_head_confirmed(const files::ControlBlock& cb, uint16_t position);

// Records that confirmation for `position`; nothing when the cache does not
// record the page's first entry.
void cache_confirm_head(files::ControlBlock& cb, uint16_t position);

// Frees the cache; the next cache_put makes it again, empty.
void cache_discard(files::ControlBlock& cb);

// Frees the cache (at close, or when the first-key file is rebuilt).
void cache_release(files::ControlBlock& cb);

// The order of the page at zero-based `index` against `key`, as the pages
// themselves would give it (start-of-record order): a page without entries
// compares as the nearest earlier page with entries, and as smaller than
// any key when there is none. `decidedBy` is the index of the page that
// decided, `confirmed` whether its first key was confirmed (true when no
// page decided). Empty when a page the answer needs is not known to the
// cache.
struct CacheOrder {
  int c = -1;
  int32_t decidedBy = 0;
  bool confirmed = true;
};
std::optional<CacheOrder> cache_order(const files::ControlBlock& cb,
                                      int32_t index,
                                      std::span<const uint8_t> key);

// What the cache records of one page (for checks and tests).
enum class CachedState { kUnknown, kNoEntries, kFirstKey };
struct CachedKey {
  int16_t fragment = 0;
  std::size_t keyLength = 0;
  std::array<uint8_t, files::kValueBufferSize> key{};
};
CachedState read_cached_page(const files::ControlBlock& cb, uint16_t position,
                             CachedKey& out);

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_FIRST_KEY_CACHE_H
