// recmgr/records/key_search.cc - the equal, next, previous and current
// searches of ODXGET, each continuing from the key's remembered place when
// nothing has changed since its last search. Part of the record operations
// layer.
#include "recmgr/records/key_search.h"

#include <algorithm>
#include <optional>
#include <span>

#include "recmgr/codes/corruption.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/cursor.h"
#include "recmgr/engine/entry_order.h"
#include "recmgr/records/step_memo.h"

namespace recmgr::records {

namespace {

using engine::EntryView;
using Entry = std::optional<EntryView>;
using layout::KeyDescriptor;

constexpr uint8_t kAfterLast = 0xFF;
constexpr uint8_t kBeforeFirst = 0x00;

std::span<const uint8_t> as_bytes(std::span<const char> text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::span<const char> as_chars(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool is_secondary(const KeyDescriptor& d) {
  return layout::key_tag(d) != layout::kPrimaryKeyTag;
}

// The code of a search that found nothing: lastError, else 1.
int not_found(const files::ControlBlock& cb) {
  return cb.lastError != 0 ? cb.lastError : kOrdNotFound;
}

// Searches the engine for the key's position (tag, currentKey), or takes
// what that search would find from where the key's last search left the
// cursor, when nothing has changed since (step_memo.h).
// `by_search` tells whether the entry is find_key's own answer (searched
// now, or remembered as such).
Entry find_position(files::ControlBlock& cb, KeyDescriptor& d,
                    bool& by_search) {
  if (Entry e = recall_step(cb, d)) {
    by_search = d.stepMemo.bySearch != 0;
    return e;
  }
  by_search = true;
  return engine::find_key(cb, layout::index_key(d.currentKey));
}

Entry find_position(files::ControlBlock& cb, KeyDescriptor& d) {
  bool by_search = false;
  return find_position(cb, d, by_search);
}

// Splits a stored index key (without its tag) into the key found and the
// primary key: for a secondary key the parts before and after the first
// 01h, for the primary key the whole key twice.
void split_stored_key(const KeyDescriptor& d, std::span<const char> key,
                      KeyHit& hit) {
  if (!is_secondary(d)) {
    (void)hit.found.assign(key);
    (void)hit.primary.assign(key);
    return;
  }
  const auto sep = std::find(key.begin(), key.end(),
                             static_cast<char>(layout::kKeySeparator));
  const auto at = static_cast<std::size_t>(sep - key.begin());
  (void)hit.found.assign(key.first(at));
  (void)hit.primary.assign(sep == key.end() ? std::span<const char>()
                                            : key.subspan(at + 1));
}

// Moves the key's position onto `entry` (which belongs to the key) and
// fills `hit` from it.
void take_entry(KeyDescriptor& d, const EntryView& entry, KeyHit& hit) {
  const auto key = as_chars(entry.key).subspan(1);
  (void)layout::set_value(d.currentKey, key);
  split_stored_key(d, key, hit);
}

bool belongs_to(const KeyDescriptor& d, const Entry& entry) {
  return entry && entry->key[0] == layout::key_tag(d);
}

// True when `entry`'s key is the key's tag, then `value` (letter case
// aside), then 01h: a secondary index key of that value.
bool holds_value(const KeyDescriptor& d, const EntryView& entry,
                 std::span<const char> value) {
  const auto key = entry.key;
  if (key.size() < value.size() + 2 || key[0] != layout::key_tag(d)) {
    return false;
  }
  return engine::compare_keys(key.subspan(1, value.size()), as_bytes(value)) ==
             0 &&
         key[1 + value.size()] == layout::kKeySeparator;
}

// After a secondary search missed: the next entry, kept only when it holds
// `value`; otherwise the cursor is left before it.
Entry next_holding(files::ControlBlock& cb, const KeyDescriptor& d,
                   std::span<const char> value) {
  Entry e = engine::next_entry(cb);
  if (e && !holds_value(d, *e, value)) {
    e.reset();
    cb.cursorBetween = 1;
  }
  return e;
}

// Marks the position before the first or after the last key: only its
// first byte changes, as a marker (an empty position gets a NUL after it,
// so that no older byte of the buffer joins the marker).
void mark_end(KeyDescriptor& d, uint8_t marker) {
  char* value = d.currentKey.value();
  if (value[0] == '\0') value[1] = '\0';
  value[0] = static_cast<char>(marker);
}

int search_equal(files::ControlBlock& cb, KeyDescriptor& d,
                 const KeyText& given, KeyHit& hit, bool& by_search) {
  if (given.size == 0 ||
      given.size > static_cast<std::size_t>(std::max<int>(d.maxKeyLength, 0))) {
    return kOrdInvalidKey;
  }
  (void)layout::set_value(d.newValue, given.view());
  (void)layout::set_value(d.currentKey, given.view());
  Entry e = find_position(cb, d, by_search);
  if (!e && is_secondary(d) && cb.lastError == 0) {
    by_search = false;
    e = next_holding(cb, d, given.view());
  }
  if (!e) return not_found(cb);
  take_entry(d, *e, hit);
  (void)hit.found.assign(given.view());
  return 0;
}

// Ends a next or previous search on the entry it stepped to: an entry of
// the key is taken; an engine failure gives its code; running past the
// key's last (or first) entry marks the position with `end_marker` and
// gives kOrdNotFound.
int settle_step(files::ControlBlock& cb, KeyDescriptor& d, const Entry& e,
                uint8_t end_marker, KeyHit& hit) {
  if (belongs_to(d, e)) {
    take_entry(d, *e, hit);
    return 0;
  }
  if (!e && cb.lastError != 0) return cb.lastError;
  mark_end(d, end_marker);
  return kOrdNotFound;
}

int search_next(files::ControlBlock& cb, KeyDescriptor& d, KeyHit& hit) {
  Entry e = find_position(cb, d);
  while (e && e->fragment > 0) e = engine::next_entry(cb);
  if (cb.lastError != 0) return cb.lastError;
  e = engine::next_entry(cb);
  // Past a record's last fragment the next entry starts a record.
  if (belongs_to(d, e) && !engine::starts_record(e->fragment)) {
    return corruption(kFragmentChainBroken);
  }
  return settle_step(cb, d, e, kAfterLast, hit);
}

int search_previous(files::ControlBlock& cb, KeyDescriptor& d, KeyHit& hit) {
  Entry e = find_position(cb, d);
  while (e && (e->fragment > 1 || e->fragment < -1)) {
    e = engine::previous_entry(cb);
  }
  if (cb.lastError != 0) return cb.lastError;
  e = engine::previous_entry(cb);
  // Before a record's first fragment stands the last of another.
  if (belongs_to(d, e) && !engine::ends_record(e->fragment)) {
    return corruption(kFragmentChainBroken);
  }
  return settle_step(cb, d, e, kBeforeFirst, hit);
}

int search_current(files::ControlBlock& cb, KeyDescriptor& d, KeyHit& hit,
                   bool& by_search) {
  Entry e = find_position(cb, d, by_search);
  const auto position = layout::index_key(d.currentKey).subspan(1);
  const bool bare = std::find(position.begin(), position.end(),
                              layout::kKeySeparator) == position.end();
  if (!e && cb.lastError == 0 && is_secondary(d) && bare) {
    by_search = false;
    e = next_holding(cb, d, as_chars(position));
  }
  if (belongs_to(d, e)) {
    take_entry(d, *e, hit);
    return 0;
  }
  return e ? kOrdNotFound : not_found(cb);
}

// `by_search` is set when the entry taken is find_key's own answer for
// the key's new position.
int dispatch_search(files::ControlBlock& cb, KeyDescriptor& d, SearchMode mode,
                    const KeyText& given, KeyHit& hit, bool& by_search) {
  by_search = false;
  switch (mode) {
    case SearchMode::kEqual:
      return search_equal(cb, d, given, hit, by_search);
    case SearchMode::kNext:
      return search_next(cb, d, hit);
    case SearchMode::kPrevious:
      return search_previous(cb, d, hit);
    case SearchMode::kCurrent:
      return search_current(cb, d, hit, by_search);
  }
  return kOrdBadParameterValue;
}

}  // namespace

int run_search(files::ControlBlock& cb, KeyDescriptor& d, SearchMode mode,
               const KeyText& given, KeyHit& hit) {
  bool by_search = false;
  const int rc = dispatch_search(cb, d, mode, given, hit, by_search);
  // A search that took an entry leaves the cursor on it: the key's place
  // for the next step. Any other outcome moves the position, or leaves it
  // where no entry stands, so the next step searches by key.
  if (rc == 0) {
    remember_step(cb, d, by_search);
  } else {
    forget_step(d);
  }
  return rc;
}

}  // namespace recmgr::records
