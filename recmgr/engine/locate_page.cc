// recmgr/engine/locate_page.cc - the binary searches over page positions:
// through the cache, the first-key slots, the pages. Part of the engine.
//
// A page without entries has no first key. It stands for the key range of
// the nearest earlier page that has entries (the keys after that page's
// last one), so it compares as that page does; one with no such page
// before it compares as smaller than any key. With this rule every page
// compares in key order, and a search that ends on a page without entries
// goes back to that earlier page.
#include "recmgr/engine/locate_page.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/entry_order.h"
#include "recmgr/engine/first_key_cache.h"
#include "recmgr/engine/first_key_file.h"
#include "recmgr/engine/page_buffer.h"
#include "recmgr/engine/page_head.h"

namespace recmgr::engine {

namespace {

// What one probe found: the order of the first key against the key sought
// (start-of-record order) and the index of the page that decided it.
struct Probe {
  int c = -1;
  int32_t decidedBy = 0;
};

// Loads the page at zero-based `index` (or, when it has no entries, the
// nearest earlier page that has) and compares its first entry.
int probe_page(ControlBlock& cb, int32_t index, std::span<const uint8_t> key,
               Probe& probe) {
  for (int32_t j = index; j >= 0; --j) {
    if (const int rc = load_page(cb, static_cast<uint16_t>(j + 1)); rc != 0) {
      return rc;
    }
    if (const auto first = first_entry(page_image(cb))) {
      // A first key the search leans on is confirmed first (page_head.h).
      if (const int rc = confirm_page_head(cb); rc != 0) return rc;
      probe = {compare_entry(*first, key, EntryOrder::kStartOfRecord), j};
      return 0;
    }
  }
  probe = {-1, index};
  return 0;
}

// True when a slot key may have been cut and the key sought begins with
// it, so that the slot cannot tell the order.
bool slot_undecided(const ControlBlock& cb, std::span<const uint8_t> slot_key,
                    std::span<const uint8_t> key) {
  if (slot_key.size() < format::slot_key_capacity(key_slot_size(cb))) {
    return false;
  }
  return key.size() >= slot_key.size() &&
         compare_keys(slot_key, key.first(slot_key.size())) == 0;
}

// The first-key file's probe: the slot of the page at `index`, or of the
// nearest earlier page with entries (an all-zero slot records none).
int probe_slot(ControlBlock& cb, int32_t index, std::span<const uint8_t> key,
               Probe& probe) {
  for (int32_t j = index; j >= 0; --j) {
    uint32_t page = 0;
    if (const int rc = physical_page(cb, map_entry(cb, j), page); rc != 0) {
      return rc;
    }
    SlotBuffer buffer;
    if (const int rc = read_first_key_record(cb, page, buffer); rc != 0) {
      return rc;
    }
    const auto& slot = buffer.slot;
    if (slot.key.empty() && slot.fragment == 0) continue;
    if (slot_undecided(cb, slot.key, key)) {
      return probe_page(cb, j, key, probe);
    }
    int c = compare_keys(slot.key, key);
    if (c == 0 && !starts_record(slot.fragment)) c = 1;
    probe = {c, j};
    return 0;
  }
  probe = {-1, index};
  return 0;
}

// The binary search over [lo, hi] with `probe_at` for one index. Ends on
// the page that holds the start of the key's record, else on the last
// index whose first key is not greater than the key, else on lo. When a
// probe fails, [lo, hi] is left as the range that still holds the answer.
template <typename ProbeAt>
int search(int32_t& lo, int32_t& hi, int32_t& found, ProbeAt probe_at) {
  const int32_t first = lo;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    Probe probe;
    if (const int rc = probe_at(mid, probe); rc != 0) {
      lo = std::max(lo - 1, first);
      return rc;
    }
    if (probe.c == 0) {
      found = probe.decidedBy;
      return 0;
    }
    if (probe.c > 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  found = std::max(hi, first);
  return 0;
}

// A probe answered by the first-key cache; kNotCached when a page it needs
// is unknown to the cache.
constexpr int kNotCached = -1;

// A first key the cache has not seen confirmed is confirmed by its slot,
// or not used (page_head.h).
int probe_cache(ControlBlock& cb, int32_t index, std::span<const uint8_t> key,
                Probe& probe) {
  const auto order = cache_order(cb, index, key);
  if (!order) return kNotCached;
  if (!order->confirmed) {
    bool confirmed = false;
    const auto position = static_cast<uint16_t>(order->decidedBy + 1);
    if (const int rc = confirm_cached_head(cb, position, confirmed); rc != 0) {
      return rc;
    }
    if (!confirmed) return kNotCached;
  }
  probe = {order->c, order->decidedBy};
  return 0;
}

// The search through the cache over [lo, hi]: 0 with `found` when every
// probe was answered there (the pages would give the same answer), else
// kNotCached with [lo, hi] narrowed to what the answered probes showed, or
// the code of a failed slot read.
int search_cache(ControlBlock& cb, std::span<const uint8_t> key, int32_t& lo,
                 int32_t& hi, int32_t& found) {
  if (cb.firstKeyCache == nullptr) return kNotCached;
  return search(lo, hi, found, [&](int32_t index, Probe& probe) {
    return probe_cache(cb, index, key, probe);
  });
}

// Loads the page at `index`; when it has no entries, goes back to the
// nearest earlier page that has.
int load_result(ControlBlock& cb, int32_t index) {
  if (const int rc = load_page(cb, static_cast<uint16_t>(index + 1)); rc != 0) {
    return rc;
  }
  while (cb.currentPage > 1 && !first_entry(page_image(cb))) {
    const auto before = static_cast<uint16_t>(cb.currentPage - 1);
    if (const int rc = load_page(cb, before); rc != 0) return rc;
  }
  return 0;
}

// Loads the page at `index` as load_result does and confirms its first
// entry (page_head.h).
int load_confirmed(ControlBlock& cb, int32_t index) {
  if (const int rc = load_result(cb, index); rc != 0) return rc;
  return confirm_page_head(cb);
}

// Searches [lo, hi] through the pages themselves and loads the result.
int search_pages(ControlBlock& cb, std::span<const uint8_t> key, int32_t lo,
                 int32_t hi) {
  int32_t found = lo;
  if (const int rc = search(lo, hi, found,
                            [&](int32_t index, Probe& probe) {
                              return probe_page(cb, index, key, probe);
                            });
      rc != 0) {
    return rc;
  }
  return load_confirmed(cb, found);
}

// Whether the buffered page's own first-key slot records its first entry.
// Returns 0 with `agrees`, or the code of a failed slot read.
int own_slot_agrees(ControlBlock& cb, bool& agrees) {
  uint32_t page = 0;
  if (const int rc = physical_page(cb, cb.currentMapEntry, page); rc != 0) {
    return rc;
  }
  SlotBuffer buffer;
  if (const int rc = read_first_key_record(cb, page, buffer); rc != 0) {
    return rc;
  }
  agrees = slot_records_entry(cb, buffer.bytes, first_entry(page_image(cb)));
  return 0;
}

// Loads the page the slots led to at `index` and confirms it, its own slot
// the witness: a page whose slot disagrees is judged by the pages around
// it, and refused when it is out of order. Returns 0 with `kept` when it is
// the key's page: its slot agrees and its first entry is not greater than
// the key (position 1 excepted). Otherwise the slots are stale (and marked
// so). Returns the code of a failed read or confirmation.
int settle_slot_result(ControlBlock& cb, std::span<const uint8_t> key,
                       int32_t index, bool& kept) {
  kept = false;
  if (const int rc = load_result(cb, index); rc != 0) return rc;
  bool agrees = false;
  if (const int rc = own_slot_agrees(cb, agrees); rc != 0) return rc;
  const SlotWitness witness =
      agrees ? SlotWitness::kAgrees : SlotWitness::kDisagrees;
  if (const int rc = confirm_page_head(cb, witness); rc != 0) return rc;
  const auto first = first_entry(page_image(cb));
  const bool past_key =
      cb.currentPage > 1 && first &&
      compare_entry(*first, key, EntryOrder::kStartOfRecord) > 0;
  kept = agrees && !past_key;
  if (!kept) cb.firstKeysStale = 1;
  return 0;
}

}  // namespace

int locate_page(ControlBlock& cb, std::span<const uint8_t> key, Located& how) {
  const int32_t last = int32_t{page_count(cb)} - 1;
  if (last < 0) return kPageMapInconsistent;
  int32_t lo = 0;
  int32_t hi = last;
  int32_t found = lo;
  const int cached = search_cache(cb, key, lo, hi, found);
  if (cached == 0) {
    how = Located::kByCache;
    return load_confirmed(cb, found);
  }
  if (cached != kNotCached) return cached;
  how = Located::kByPages;
  if (lo == hi || cb.indexFile == 0 || cb.firstKeysStale != 0) {
    return search_pages(cb, key, lo, hi);
  }
  how = Located::kBySlots;
  found = lo;
  int32_t slot_lo = lo;
  int32_t slot_hi = hi;
  if (const int rc = search(slot_lo, slot_hi, found,
                            [&](int32_t index, Probe& probe) {
                              return probe_slot(cb, index, key, probe);
                            });
      rc != 0) {
    return rc;
  }
  bool kept = false;
  if (const int rc = settle_slot_result(cb, key, found, kept); rc != 0) {
    return rc;
  }
  if (kept) return 0;
  how = Located::kByPages;
  return search_pages(cb, key, lo, hi);
}

int confirm_page_end(ControlBlock& cb, std::span<const uint8_t> key,
                     bool& misled) {
  misled = false;
  std::vector<uint8_t> image(page_size(cb));
  for (uint32_t position = cb.currentPage + 1u; position <= page_count(cb);
       ++position) {
    uint32_t page = 0;
    if (const int rc =
            read_page_copy(cb, static_cast<uint16_t>(position), image, page);
        rc != 0) {
      return rc;
    }
    const auto first = first_entry(image);
    if (!first) continue;
    misled = compare_entry(*first, key, EntryOrder::kStartOfRecord) <= 0;
    if (misled) cb.firstKeysStale = 1;
    return 0;
  }
  return 0;
}

}  // namespace recmgr::engine
