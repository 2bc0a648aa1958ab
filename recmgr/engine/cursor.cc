// recmgr/engine/cursor.cc - exact search, stepping, and resuming a search
// on a page known to answer it. Part of the page engine.
#include "recmgr/engine/cursor.h"

#include <algorithm>
#include <array>

#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/entry_order.h"
#include "recmgr/engine/locate_page.h"
#include "recmgr/engine/page_buffer.h"
#include "recmgr/engine/page_head.h"

namespace recmgr::engine {

namespace {

// A copy of an entry's key, kept while another page is loaded.
class SavedKey {
 public:
  explicit SavedKey(const std::optional<EntryView>& entry) {
    if (!entry) return;
    size_ = std::min(entry->key.size(), bytes_.size());
    std::copy_n(entry->key.begin(), size_, bytes_.begin());
    fragment_ = entry->fragment;
    present_ = true;
  }
  bool present() const { return present_; }
  int16_t fragment() const { return fragment_; }
  std::span<const uint8_t> view() const {
    return std::span<const uint8_t>(bytes_).first(size_);
  }

 private:
  std::array<uint8_t, format::kMaxKeyLength> bytes_{};
  std::size_t size_ = 0;
  int16_t fragment_ = 0;
  bool present_ = false;
};

// True when the page in the buffer is the one that must hold `key`.
bool page_holds(ControlBlock& cb, std::span<const uint8_t> key) {
  const auto page = page_image(cb);
  const auto first = first_entry(page);
  if (!first) return false;
  const int c = compare_entry(*first, key, EntryOrder::kStartOfRecord);
  if (c != 0) {
    if (c > 0) return false;
    const auto last = entry_at(page, last_entry_offset(page));
    if (!last) return false;
    if (compare_entry(*last, key, EntryOrder::kStartOfRecord) < 0) {
      return cb.currentPage == page_count(cb);
    }
  }
  return true;
}

// Scans the buffered page from offset 4 for the record's first fragment;
// the cursor ends on it, or before the first greater entry or terminator.
std::optional<EntryView> scan_page(ControlBlock& cb,
                                   std::span<const uint8_t> key) {
  const auto page = page_image(cb);
  std::size_t at = format::kFirstEntryOffset;
  for (;;) {
    cb.cursorOffset = static_cast<uint16_t>(at);
    const auto entry = entry_at(page, at);
    if (!entry) return std::nullopt;
    const int c = compare_entry(*entry, key, EntryOrder::kStartOfRecord);
    if (c == 0) return entry;
    if (c > 0) return std::nullopt;
    at += entry->length;
  }
}

// Loads the following pages until one has entries and returns its first
// (cursor at offset 4). None at the last page (cursor unchanged) or when a
// load or the confirmation of its head (page_head.h) fails (no cursor).
std::optional<EntryView> forward_to_entries(ControlBlock& cb) {
  while (cb.currentPage < page_count(cb)) {
    if (load_page(cb, static_cast<uint16_t>(cb.currentPage + 1)) != 0) {
      return std::nullopt;
    }
    cb.cursorOffset = format::kFirstEntryOffset;
    if (auto first = first_entry(page_image(cb))) {
      if (confirm_page_head(cb) != 0) return std::nullopt;
      return first;
    }
  }
  return std::nullopt;
}

// Loads the earlier pages until one has entries and returns its last
// (cursor on it). None at position 1 (cursor unchanged) or when a load or
// the confirmation of its head fails (no cursor).
std::optional<EntryView> back_to_entries(ControlBlock& cb) {
  while (cb.currentPage > 1) {
    if (load_page(cb, static_cast<uint16_t>(cb.currentPage - 1)) != 0) {
      return std::nullopt;
    }
    const auto page = page_image(cb);
    const std::size_t last = last_entry_offset(page);
    cb.cursorOffset = static_cast<uint16_t>(last);
    if (auto entry = entry_at(page, last)) {
      if (confirm_page_head(cb) != 0) return std::nullopt;
      return entry;
    }
  }
  return std::nullopt;
}

// The sequence check: true (17 recorded) when `before` sorts after `after`,
// or when both have one key and `after` (fragment `after_fragment`) starts
// a record again: the fragments of one record follow each other, and keys
// are unique.
bool out_of_order(ControlBlock& cb, std::span<const uint8_t> before,
                  std::span<const uint8_t> after, int16_t after_fragment) {
  const int c = compare_keys(before, after);
  if (c < 0 || (c == 0 && !starts_record(after_fragment))) return false;
  set_error_if_clear(cb, kOrdSequenceError);
  return true;
}

// Drops the cursor after a failed search, keeping the failure's code.
std::optional<EntryView> search_failed(ControlBlock& cb, int rc) {
  cb.cursorOffset = 0;
  cb.cursorBetween = 1;
  set_error_if_clear(cb, rc);
  return std::nullopt;
}

// True when the scan stopped at the buffered page's terminator and later
// pages exist: the key is greater than every key of this page.
bool scan_passed_page(ControlBlock& cb) {
  return cb.currentPage < page_count(cb) &&
         !entry_at(page_image(cb), cb.cursorOffset);
}

}  // namespace

std::optional<EntryView> find_key(ControlBlock& cb,
                                  std::span<const uint8_t> key) {
  cb.lastError = 0;
  bool here = false;
  if (cb.currentPage != 0) {
    cb.cursorOffset = format::kFirstEntryOffset;
    here = page_holds(cb, key);
  }
  if (here) {
    // The buffered page may not have been reached by a search: its head is
    // confirmed before it answers (page_head.h).
    if (const int rc = confirm_page_head(cb); rc != 0) {
      return search_failed(cb, rc);
    }
    auto found = scan_page(cb, key);
    cb.cursorBetween = found ? 0 : 1;
    return found;
  }
  Located how = Located::kByPages;
  if (const int rc = locate_page(cb, key, how); rc != 0) {
    return search_failed(cb, rc);
  }
  auto found = scan_page(cb, key);
  if (!found && how == Located::kBySlots && scan_passed_page(cb)) {
    // The first-key file led here: a later page must not begin at or
    // before the key.
    bool misled = false;
    if (const int rc = confirm_page_end(cb, key, misled); rc != 0) {
      return search_failed(cb, rc);
    }
    if (misled) {
      if (const int rc = locate_page(cb, key, how); rc != 0) {
        return search_failed(cb, rc);
      }
      found = scan_page(cb, key);
    }
  }
  cb.cursorBetween = found ? 0 : 1;
  return found;
}

std::optional<EntryView> next_entry(ControlBlock& cb) {
  if (cb.cursorOffset == 0) {
    set_error_if_clear(cb, kNoCursorForNext);
    return std::nullopt;
  }
  if (cb.cursorBetween == 1) {
    cb.cursorBetween = 0;
    return current_entry(cb);
  }
  const auto page = page_image(cb);
  const auto at = entry_at(page, cb.cursorOffset);
  const SavedKey saved(at);
  if (at) cb.cursorOffset = static_cast<uint16_t>(at->offset + at->length);
  auto next = entry_at(page, cb.cursorOffset);
  if (!next) next = forward_to_entries(cb);
  bool refused = false;
  if (next && saved.present() &&
      out_of_order(cb, saved.view(), next->key, next->fragment)) {
    refused = true;
    next.reset();
  }
  cb.cursorBetween = (next || refused) ? 0 : 1;
  return next;
}

std::optional<EntryView> previous_entry(ControlBlock& cb) {
  if (cb.cursorOffset == 0) {
    set_error_if_clear(cb, kNoCursorForPrevious);
    cb.cursorBetween = 1;
    return std::nullopt;
  }
  const auto page = page_image(cb);
  const SavedKey saved(entry_at(page, cb.cursorOffset));
  std::optional<EntryView> before;
  if (cb.cursorOffset > format::kFirstEntryOffset) {
    const std::size_t offset = entry_before(page, cb.cursorOffset);
    if (offset != 0) before = entry_at(page, offset);
    if (before) cb.cursorOffset = static_cast<uint16_t>(offset);
  } else {
    before = back_to_entries(cb);
  }
  bool refused = false;
  if (before && saved.present() &&
      out_of_order(cb, before->key, saved.view(), saved.fragment())) {
    refused = true;
    before.reset();
  }
  cb.cursorBetween = (before || refused) ? 0 : 1;
  return before;
}

std::optional<EntryView> current_entry(ControlBlock& cb) {
  if (cb.cursorBetween == 1) return std::nullopt;
  if (cb.cursorOffset == 0) {
    set_error_if_clear(cb, kNoCursorForCurrent);
    return std::nullopt;
  }
  auto entry = entry_at(page_image(cb), cb.cursorOffset);
  if (!entry) entry = next_entry(cb);
  cb.cursorBetween = entry ? 0 : 1;
  return entry;
}

bool page_answers_its_keys(ControlBlock& cb) {
  const auto page = page_image(cb);
  if (cb.currentPage == 0 || page.empty()) return false;
  const auto first = first_entry(page);
  if (!first || first->offset != format::kFirstEntryOffset) return false;
  std::optional<EntryView> before;
  std::size_t at = format::kFirstEntryOffset;
  while (const auto entry = entry_at(page, at)) {
    if (before) {
      const int c = compare_keys(before->key, entry->key);
      if (c > 0 || (c == 0 && starts_record(entry->fragment))) return false;
    }
    before = entry;
    at += entry->length;
  }
  return last_entry_offset(page) == before->offset;
}

std::optional<EntryView> resume_at(ControlBlock& cb,
                                   std::span<const uint8_t> key,
                                   uint16_t offset) {
  auto entry = entry_at(page_image(cb), offset);
  if (!entry || compare_entry(*entry, key, EntryOrder::kStartOfRecord) != 0) {
    return std::nullopt;
  }
  cb.lastError = 0;
  cb.cursorOffset = offset;
  cb.cursorBetween = 0;
  return entry;
}

void goto_first(ControlBlock& cb) {
  cb.lastError = 0;
  if (load_page(cb, 1) == 0) cb.cursorOffset = format::kFirstEntryOffset;
  cb.cursorBetween = 1;
}

std::optional<EntryView> goto_last(ControlBlock& cb) {
  cb.lastError = 0;
  std::optional<EntryView> last;
  if (load_page(cb, page_count(cb)) == 0) {
    const auto page = page_image(cb);
    const std::size_t offset = last_entry_offset(page);
    cb.cursorOffset = static_cast<uint16_t>(offset);
    last = entry_at(page, offset);
    if (!last) last = back_to_entries(cb);
  }
  cb.cursorBetween = last ? 0 : 1;
  return last;
}

}  // namespace recmgr::engine
