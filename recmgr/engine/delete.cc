// recmgr/engine/delete.cc - delete_record. Part of the page engine.
#include "recmgr/engine/delete.h"

#include <algorithm>

#include "recmgr/codes/corruption.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/cursor.h"
#include "recmgr/engine/entry_order.h"
#include "recmgr/engine/first_key_cache.h"
#include "recmgr/engine/first_key_file.h"
#include "recmgr/engine/key_rules.h"
#include "recmgr/engine/page.h"
#include "recmgr/engine/page_buffer.h"
#include "recmgr/engine/split.h"

namespace recmgr::engine {

namespace {

// The buffered page as it was before a record of several fragments lost its
// first one: put back when a later step fails before anything reached the
// files, so that no fragment is left without the start of its record.
class PageBackup {
 public:
  int take(ControlBlock& cb) {
    if (const int rc = image_.make(page_size(cb)); rc != 0) return rc;
    const auto page = page_image(cb);
    std::copy(page.begin(), page.end(), image_.bytes().begin());
    position_ = cb.currentPage;
    entry_ = cb.currentMapEntry;
    cursor_ = cb.cursorOffset;
    return 0;
  }
  bool taken() const { return image_.ready(); }
  // The page comes back as changed, with its first key to record again
  // (its first-key slot may have been written meanwhile).
  void restore(ControlBlock& cb) {
    const auto page = page_image(cb);
    std::copy(image_.bytes().begin(), image_.bytes().end(), page.begin());
    cb.currentPage = position_;
    cb.currentMapEntry = entry_;
    cb.cursorOffset = cursor_;
    cb.cursorBetween = 0;
    cb.pageDirty = 1;
    cb.firstKeyChanged = 1;
    cache_put(cb, cb.currentPage, first_entry(page), 0);
  }

 private:
  PageScratch image_;
  uint16_t position_ = 0;
  uint32_t entry_ = 0;
  uint16_t cursor_ = 0;
};

// One delete: `wrote` records whether any write reached the files.
struct Deletion {
  ControlBlock& cb;
  std::span<const uint8_t> key;
  SlotRelease release;
  bool wrote = false;
};

// On a page that keeps entries: when its first entry changed, writes the
// new first key to the first-key file and the cache.
int record_first_key(Deletion& d) {
  ControlBlock& cb = d.cb;
  if (cb.firstKeyChanged == 0) return 0;
  const auto page = page_image(cb);
  uint32_t physical = 0;
  int rc = physical_page(cb, cb.currentMapEntry, physical);
  if (rc == 0) rc = write_first_key_record(cb, page, physical);
  cache_put(cb, cb.currentPage, first_entry(page), 0);
  if (rc == 0) {
    cb.firstKeyChanged = 0;
    d.wrote = true;
  }
  return rc;
}

// Removes the entry at the cursor from the buffered page, closing the gap;
// a page that keeps entries records a changed first key. When the page
// empties it is removed and, if more fragments follow, the page now at its
// position (which held them) is loaded with the cursor at its start.
int remove_fragment(Deletion& d, const EntryView& entry) {
  ControlBlock& cb = d.cb;
  if (cb.cursorOffset == format::kFirstEntryOffset) cb.firstKeyChanged = 1;
  const auto page = page_image(cb);
  const std::size_t used = used_length(page);
  if (!close_gap(page, cb.cursorOffset, entry.length)) {
    return corruption(kPageMapInconsistent);
  }
  note_page_shift(cb, cb.cursorOffset + entry.length, cb.cursorOffset,
                  used - cb.cursorOffset - entry.length);
  cb.pageDirty = 1;
  if (used_length(page) > format::kEmptyPageUsed) return record_first_key(d);
  const uint16_t position = cb.currentPage;
  bool removal_wrote = false;
  const int rc = remove_empty_page(cb, d.release, &removal_wrote);
  d.wrote = d.wrote || removal_wrote;
  if (rc != 0 || entry.fragment <= 0) return rc;
  const int loaded = load_page(cb, position);
  if (loaded == 0) cb.cursorOffset = format::kFirstEntryOffset;
  return loaded;
}

// The entry after the one removed, when it is the record's next fragment
// (same key). A step that fails while a fragment is due is the result.
std::optional<EntryView> next_fragment(Deletion& d, int& result) {
  ControlBlock& cb = d.cb;
  const uint16_t page = cb.currentPage;
  const bool dirty = cb.pageDirty != 0;
  cb.cursorBetween = 0;
  auto entry = current_entry(cb);
  // Leaving a changed page wrote it (unless that write failed).
  if (dirty && (cb.pageDirty == 0 || cb.currentPage != page)) d.wrote = true;
  if (!entry) {
    result = cb.lastError;
    return std::nullopt;
  }
  if (compare_keys(entry->key, d.key) != 0) return std::nullopt;
  return entry;
}

// Removes the record's fragments one by one from its first on, until the
// last one is gone, the next entry is not the record's, or a removal or
// step fails.
int remove_fragments(Deletion& d, std::optional<EntryView> entry) {
  int result = 0;
  while (entry) {
    if (d.cb.lastError != 0) return d.cb.lastError;
    const EntryView removed = *entry;
    result = remove_fragment(d, removed);
    if (result != 0 || removed.fragment <= 0) return result;
    entry = next_fragment(d, result);
  }
  return result;
}

}  // namespace

int delete_record(ControlBlock& cb, std::span<const uint8_t> key,
                  SlotRelease release) {
  if (cb.writable == 0) return kOrdAccessDenied;
  if (const int rc = check_key(key, longest_deleted_key(cb)); rc != 0) {
    return rc;
  }
  if (const int rc = first_key_file_blocks_writes(cb); rc != 0) return rc;
  auto entry = find_key(cb, key);
  if (!entry) return cb.lastError != 0 ? cb.lastError : kOrdNotFound;
  PageBackup backup;
  if (entry->fragment > 0) {
    if (const int rc = backup.take(cb); rc != 0) return rc;
  }
  Deletion d{cb, key, release};
  const int result = remove_fragments(d, entry);
  if (result != 0 && !d.wrote && backup.taken()) {
    backup.restore(cb);  // nothing reached the files: the record stays
    return result;
  }
  cb.cursorBetween = 1;
  if (key_count(cb) > 0) add_header_u32(cb, format::kKeyCountOffset, -1);
  cb.headerDirty = 1;
  return result;
}

}  // namespace recmgr::engine
