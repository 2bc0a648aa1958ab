// recmgr/engine/page_head.cc - confirm_page_head and confirm_cached_head, in
// the page engine.
#include "recmgr/engine/page_head.h"

#include <span>
#include <vector>

#include "recmgr/codes/corruption.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/first_key_cache.h"
#include "recmgr/engine/first_key_file.h"
#include "recmgr/engine/page.h"
#include "recmgr/engine/page_buffer.h"

namespace recmgr::engine {

namespace {

// Whether the first-key file may vouch for a page.
bool slots_serve(const ControlBlock& cb) {
  return cb.indexFile != 0 && cb.firstKeysStale == 0;
}

// Reads the first-key slot of the page whose map entry is `map_entry`:
// `agrees` when it records `first`. Returns 0, or the code of a failed
// read.
int slot_agrees(ControlBlock& cb, uint32_t map_entry, const EntryView& first,
                bool& agrees) {
  uint32_t page = 0;
  if (const int rc = physical_page(cb, map_entry, page); rc != 0) return rc;
  SlotBuffer buffer;
  if (const int rc = read_first_key_record(cb, page, buffer); rc != 0) {
    return rc;
  }
  agrees = slot_records_entry(cb, buffer.bytes, first);
  return 0;
}

// Whether `first`, the buffered page's first entry, stands in order: its
// key not above that of the entry after it on the page, and after the last
// entry of the nearest earlier page with entries by every rule between
// neighbours (or starting a record when there is none). A page before it
// that fails validate_page cannot be walked: it vouches for nothing.
// Returns 0 with `follows`, or the code of a failed read.
int follows_page_before(ControlBlock& cb, const EntryView& first,
                        bool& follows) {
  const auto next = entry_at(page_image(cb), first.offset + first.length);
  follows = !next || key_follows(first, *next);
  if (!follows) return 0;
  std::vector<uint8_t> image(page_size(cb));
  for (int position = cb.currentPage - 1; position >= 1; --position) {
    uint32_t page = 0;
    if (const int rc =
            read_page_copy(cb, static_cast<uint16_t>(position), image, page);
        rc != 0) {
      return rc;
    }
    if (validate_page(image) != format::kPageSound) {
      follows = false;
      return 0;
    }
    if (const auto last = entry_at(image, last_entry_offset(image))) {
      follows = entry_order_fault(*last, first) == format::kPageSound;
      return 0;
    }
  }
  follows = starts_record(first.fragment);
  return 0;
}

// A confirmation that could not be made: its code is kept in lastError
// (when clear) and the cursor dropped, as a failed load leaves them.
int unconfirmed(ControlBlock& cb, int rc) {
  set_error_if_clear(cb, rc);
  cb.cursorOffset = 0;
  return rc;
}

// Refuses the buffered page: nothing may be built on it.
int refuse_page(ControlBlock& cb) {
  const int fault = corruption(format::kPageHeadMisplaced);
  set_error_if_clear(cb, kPageValidationBase + fault);
  cache_remove(cb, cb.currentPage);
  cb.cursorOffset = 0;
  if (cb.pageDirty == 0) cb.currentPage = 0;
  return kOrdDataValidityCheck;
}

}  // namespace

int confirm_page_head(ControlBlock& cb, SlotWitness slot) {
  if (cb.currentPage <= 1) return 0;
  const auto first = first_entry(page_image(cb));
  if (!first || cache_head_confirmed(cb, cb.currentPage)) return 0;
  if (slot == SlotWitness::kUnread && slots_serve(cb)) {
    bool agrees = false;
    if (const int rc = slot_agrees(cb, cb.currentMapEntry, *first, agrees);
        rc != 0) {
      return unconfirmed(cb, rc);
    }
    slot = agrees ? SlotWitness::kAgrees : SlotWitness::kDisagrees;
  }
  if (slot != SlotWitness::kAgrees) {
    bool follows = false;
    if (const int rc = follows_page_before(cb, *first, follows); rc != 0) {
      return unconfirmed(cb, rc);
    }
    if (!follows) return refuse_page(cb);
    if (slot == SlotWitness::kDisagrees) cb.firstKeysStale = 1;
  }
  cache_confirm_head(cb, cb.currentPage);
  return 0;
}

int confirm_cached_head(ControlBlock& cb, uint16_t position, bool& confirmed) {
  confirmed = cache_head_confirmed(cb, position);
  if (confirmed || position <= 1) {
    confirmed = true;
    return 0;
  }
  CachedKey cached;
  if (!slots_serve(cb) ||
      read_cached_page(cb, position, cached) != CachedState::kFirstKey) {
    return 0;
  }
  EntryView first;
  first.fragment = cached.fragment;
  first.key = std::span<const uint8_t>(cached.key).first(cached.keyLength);
  if (const int rc =
          slot_agrees(cb, map_entry(cb, position - 1u), first, confirmed);
      rc != 0) {
    return rc;
  }
  if (confirmed) cache_confirm_head(cb, position);
  return 0;
}

}  // namespace recmgr::engine
