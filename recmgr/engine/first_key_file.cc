// recmgr/engine/first_key_file.cc - writing, reading and rebuilding the
// first-key file. Part of the page engine.
#include "recmgr/engine/first_key_file.h"

#include <algorithm>
#include <vector>

#include "recmgr/codes/corruption.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/first_key_cache.h"
#include "recmgr/engine/page.h"
#include "recmgr/engine/page_buffer.h"
#include "recmgr/files/file_access.h"
#include "recmgr/pager/pager.h"

namespace recmgr::engine {

namespace {

// The slot size when the header's value is one the buffers can hold.
int usable_slot_size(const ControlBlock& cb, std::size_t& size) {
  size = key_slot_size(cb);
  if (size < format::kMinKeySlotSize || size > format::kMaxKeySlotSize) {
    return corruption(kOrdBadFile);
  }
  return 0;
}

// Where the slot of physical page `page` starts in the first-key file.
int slot_offset(uint32_t page, std::size_t size, uint32_t& offset) {
  if (page == 0) return corruption(kPageMapInconsistent);
  offset = static_cast<uint32_t>((page - 1) * size);
  return 0;
}

}  // namespace

int first_key_file_blocks_writes(const ControlBlock& cb) {
  return (cb.indexFile == 0 && cb.indexPath[0] != '\0') ? kOrdDosError : 0;
}

int write_first_key_record(ControlBlock& cb, std::span<const uint8_t> image,
                           uint32_t page) {
  if (cb.indexFile == 0) return first_key_file_blocks_writes(cb);
  std::size_t size = 0;
  if (const int rc = usable_slot_size(cb, size); rc != 0) return rc;
  std::array<uint8_t, format::kMaxKeySlotSize> slot{};
  const auto record = std::span<uint8_t>(slot).first(size);
  const auto first = first_entry(image);
  if (first &&
      !format::encode_first_key_slot(record, first->fragment, first->key)) {
    return corruption(kOrdBadFile);
  }
  uint32_t offset = 0;
  if (const int rc = slot_offset(page, size, offset); rc != 0) return rc;
  return pager::write(cb, format::FileKind::kFirstKey, offset, record)
             ? 0
             : kOrdDiskError;
}

bool slot_records_entry(const ControlBlock& cb, std::span<const uint8_t> slot,
                        const std::optional<EntryView>& first) {
  std::size_t size = 0;
  if (usable_slot_size(cb, size) != 0 || slot.size() < size) return false;
  std::array<uint8_t, format::kMaxKeySlotSize> bytes{};
  const auto expected = std::span<uint8_t>(bytes).first(size);
  if (first &&
      !format::encode_first_key_slot(expected, first->fragment, first->key)) {
    return false;
  }
  return std::equal(expected.begin(), expected.end(), slot.begin());
}

int read_first_key_record(ControlBlock& cb, uint32_t page, SlotBuffer& out) {
  std::size_t size = 0;
  if (const int rc = usable_slot_size(cb, size); rc != 0) return rc;
  uint32_t offset = 0;
  if (const int rc = slot_offset(page, size, offset); rc != 0) return rc;
  out.bytes.fill(0);
  const auto record = std::span<uint8_t>(out.bytes).first(size);
  // A slot past the end of a cut file reads as zeros: it records no first
  // entry, and a search that it misleads finds the file stale.
  if (pager::read(cb, format::FileKind::kFirstKey, offset, record) < 0) {
    return kOrdDiskError;
  }
  if (!format::decode_first_key_slot(record, out.slot)) {
    return corruption(kOrdBadFile);
  }
  return 0;
}

namespace {

// Writes initialPages zero slots to `file`, stopping at the first failure.
int write_zero_slots(ControlBlock& cb, HFILE file, std::size_t size) {
  const std::array<uint8_t, format::kMaxKeySlotSize> zeros{};
  for (uint16_t i = 0; i < initial_pages(cb); ++i) {
    if (files::file_write(file, zeros.data(), static_cast<uint16_t>(size)) !=
        static_cast<int>(size)) {
      return kOrdDiskError;
    }
  }
  return 0;
}

// Reopens the rebuilt file; a file that cannot be had is removed so that it
// never goes stale, and 13 reports one that cannot be removed either.
int reopen_first_key_file(ControlBlock& cb) {
  const HFILE file = files::file_open_held(cb.indexPath, cb.openMode);
  if (file != HFILE_ERROR) {
    cb.indexFile = static_cast<uint16_t>(file);
    return 0;
  }
  cb.indexFile = 0;
  if (files::file_delete(cb.indexPath) == -1) return kOrdDosError;
  cb.indexPath[0] = '\0';
  return 0;
}

// The rebuild of an open dataset's file, through its pager: cut to nothing,
// then the zero slots, all within the call that asks for it.
int rebuild_through_pager(ControlBlock& cb, std::size_t size) {
  cache_release(cb);
  if (!pager::set_length(cb, format::FileKind::kFirstKey, 0)) {
    return kOrdDiskError;
  }
  const std::array<uint8_t, format::kMaxKeySlotSize> zeros{};
  const auto slot = std::span<const uint8_t>(zeros).first(size);
  for (uint32_t i = 0; i < initial_pages(cb); ++i) {
    if (!pager::write(cb, format::FileKind::kFirstKey,
                      static_cast<uint32_t>(i * size), slot)) {
      return kOrdDiskError;
    }
  }
  return 0;
}

// The mend's walk over the pages in key order. A page's first entry goes
// to its slot only when the page passes validate_page, its first key is
// not above the next one on the page (key_follows), and the page is in
// order with the pages with entries on either side (entry_order_fault): a
// page out of place keeps its slot, which goes on disagreeing with it, so
// the search that meets it judges it again (page_head.h) instead of
// finding the damage recorded as the truth. A page that fails
// validate_page keeps its slot and is passed over; a page without entries
// gets a zero slot.
class MendWalk {
 public:
  explicit MendWalk(std::size_t page_size)
      : held_(page_size), next_(page_size) {}

  // Reads the page at `position` and writes the slots it settles.
  int visit(ControlBlock& cb, uint16_t position) {
    uint32_t page = 0;
    if (const int rc = read_page_copy(cb, position, next_, page); rc != 0) {
      return rc;
    }
    if (validate_page(next_) != format::kPageSound) return 0;
    const auto first = first_entry(next_);
    if (!first) return write_first_key_record(cb, next_, page);
    const auto last = held_page_ != 0
                          ? entry_at(held_, last_entry_offset(held_))
                          : std::nullopt;
    const bool follows = last ? entry_order_fault(*last, *first) == 0
                              : starts_record(first->fragment);
    const auto second = entry_at(next_, first->offset + first->length);
    const bool leads = !second || key_follows(*first, *second);
    int rc = 0;
    if (held_page_ != 0 && held_in_order_ && follows) rc = write_held(cb);
    held_.swap(next_);
    held_page_ = page;
    held_in_order_ = follows && leads;
    return rc;
  }

  // Writes the slot of the last page with entries, when it is in order.
  int finish(ControlBlock& cb) {
    return held_page_ != 0 && held_in_order_ ? write_held(cb) : 0;
  }

 private:
  int write_held(ControlBlock& cb) {
    return write_first_key_record(cb, held_, held_page_);
  }

  std::vector<uint8_t> held_;  // the last page with entries seen
  std::vector<uint8_t> next_;
  uint32_t held_page_ = 0;      // its physical page; 0 before the first
  bool held_in_order_ = false;  // its first entry is in order on its page
                                // and after the page with entries before
};

}  // namespace

int mend_first_keys(ControlBlock& cb, bool& rewritten) {
  rewritten = false;
  if (cb.firstKeysStale == 0 || cb.indexFile == 0 || cb.writable == 0) {
    return 0;
  }
  MendWalk walk(page_size(cb));
  for (uint16_t position = 1; position <= page_count(cb); ++position) {
    if (const int rc = walk.visit(cb, position); rc != 0) return rc;
  }
  if (const int rc = walk.finish(cb); rc != 0) return rc;
  rewritten = true;
  return 0;
}

int rebuild_first_key_file(ControlBlock& cb) {
  if (cb.pager != nullptr && cb.indexFile != 0) {
    std::size_t size = 0;
    if (const int rc = usable_slot_size(cb, size); rc != 0) return rc;
    return rebuild_through_pager(cb, size);
  }
  const bool was_open = cb.indexFile != 0;
  if (was_open) {
    (void)files::file_close(cb.indexFile);
    cb.indexFile = 0;
  }
  cache_release(cb);
  std::size_t size = 0;
  if (const int rc = usable_slot_size(cb, size); rc != 0) return rc;
  (void)files::file_delete(cb.indexPath);
  const HFILE file = files::file_create(cb.indexPath, 0);
  if (file == HFILE_ERROR) return kOrdDosError;
  const int written = write_zero_slots(cb, file, size);
  (void)files::file_close(file);
  if (was_open) {
    if (const int rc = reopen_first_key_file(cb); rc != 0) return rc;
  }
  return written;
}

}  // namespace recmgr::engine
