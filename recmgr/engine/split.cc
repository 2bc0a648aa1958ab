// recmgr/engine/split.cc - the page split. Part of the page engine.
#include "recmgr/engine/split.h"

#include <algorithm>

#include "include/ordxhost.h"
#include "recmgr/codes/corruption.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/file_lengths.h"
#include "recmgr/engine/first_key_cache.h"
#include "recmgr/engine/first_key_file.h"
#include "recmgr/engine/page.h"
#include "recmgr/engine/page_buffer.h"
#include "recmgr/engine/page_slots.h"
#include "recmgr/pager/pager.h"

namespace recmgr::engine {

PageScratch::~PageScratch() {
  if (handle_ != 0) GlobalFree(handle_);
}

int PageScratch::make(std::size_t size) {
  if (ready() && bytes_.size() == size) {
    std::fill(bytes_.begin(), bytes_.end(), uint8_t{0});
    return 0;
  }
  if (handle_ != 0) GlobalFree(handle_);
  bytes_ = {};
  handle_ = GlobalAlloc(GHND, static_cast<uint32_t>(size));
  if (handle_ == 0) return kOrdOutOfMemory;
  auto* base = static_cast<uint8_t*>(GlobalLock(handle_));
  if (base == nullptr) {
    GlobalFree(handle_);
    handle_ = 0;
    return kOrdOutOfMemory;
  }
  bytes_ = std::span<uint8_t>(base, size);
  return 0;
}

namespace {

// The page sizes at the split: what the current page keeps and what the
// new page receives.
struct SplitPlan {
  std::size_t cursor = 0;
  std::size_t used = 0;   // the current page's usedLength now
  std::size_t kept = 0;   // its usedLength afterwards
  std::size_t moved = 0;  // the new page's usedLength
  bool newPageCurrent = false;
};

// Plans the split at the cursor, which must stand on an entry or the
// terminator (else kSplitWithoutCursor): the sizes of both pages, and
// which of them keeps the cursor (split.h).
int plan_split(ControlBlock& cb, std::size_t entry_length, SplitPlan& plan) {
  const auto page = page_image(cb);
  plan.cursor = cb.cursorOffset;
  if (plan.cursor == 0 || plan.cursor > page.size()) return kSplitWithoutCursor;
  if (cb.currentPage == 0) return kPageMapInconsistent;
  plan.used = used_length(page);
  if (plan.used < format::kEmptyPageUsed || plan.used > page.size() ||
      plan.cursor < format::kFirstEntryOffset ||
      plan.cursor > plan.used - format::kTerminatorFromEnd) {
    return kSplitWithoutCursor;
  }
  plan.kept = plan.cursor + format::kTerminatorFromEnd;
  plan.moved = plan.used - plan.cursor + format::kFirstEntryOffset;
  plan.newPageCurrent = plan.cursor >= format::max_entry_length(page.size());
  const bool fits_kept = plan.kept + entry_length <= page.size();
  const bool fits_moved = plan.moved + entry_length <= page.size();
  if (plan.newPageCurrent && !fits_moved && fits_kept) {
    plan.newPageCurrent = false;
  } else if (!plan.newPageCurrent && !fits_kept && fits_moved) {
    plan.newPageCurrent = true;
  }
  return 0;
}

// Builds the new page's image: the bytes from the cursor on, its used
// length and the current write stamp.
void build_new_page(ControlBlock& cb, const SplitPlan& plan,
                    std::span<uint8_t> image) {
  std::fill(image.begin(), image.end(), uint8_t{0});
  const auto page = page_image(cb);
  std::copy(page.begin() + plan.cursor, page.begin() + plan.used,
            image.begin() + format::kFirstEntryOffset);
  set_used_length(image, static_cast<uint16_t>(plan.moved));
  (void)set_page_stamp(image, write_stamp(cb));
}

// Writes the new page into physical slot `page`, with its first-key slot.
int write_new_page(ControlBlock& cb, std::span<const uint8_t> image,
                   uint32_t page) {
  const uint32_t offset = (page - 1) * uint32_t{page_size(cb)};
  if (!pager::write(cb, format::FileKind::kData, offset, image)) {
    return kOrdDiskError;
  }
  return write_first_key_record(cb, image, page);
}

// The new page takes the first free slot and the map entry after the
// current page; pageCount goes up, freePages down, and the header and map
// are written. A failed write takes the change back, so the map matches
// the file again.
int take_slot(ControlBlock& cb, uint32_t page) {
  if (free_pages(cb) == 0 ||
      !insert_map_entry(cb, cb.currentPage, format::make_map_entry(page))) {
    return corruption(kPageMapInconsistent);
  }
  store_header_u16(cb, format::kPageCountOffset,
                   static_cast<uint16_t>(page_count(cb) + 1));
  store_header_u16(cb, format::kFreePagesOffset,
                   static_cast<uint16_t>(free_pages(cb) - 1));
  cb.headerDirty = 1;
  if (const int rc = write_header_and_map(cb); rc != 0) {
    (void)remove_map_entry(cb, cb.currentPage);
    store_header_u16(cb, format::kPageCountOffset,
                     static_cast<uint16_t>(page_count(cb) - 1));
    store_header_u16(cb, format::kFreePagesOffset,
                     static_cast<uint16_t>(free_pages(cb) + 1));
    return rc;
  }
  return 0;
}

// Cuts the current page at the cursor: the moved bytes are zeroed and the
// terminator stands at the cursor.
void shorten_current_page(ControlBlock& cb, const SplitPlan& plan) {
  const auto page = page_image(cb);
  std::fill(page.begin() + plan.cursor, page.begin() + plan.used, uint8_t{0});
  set_used_length(page, static_cast<uint16_t>(plan.kept));
  cb.pageDirty = 1;
  if (plan.cursor == format::kFirstEntryOffset) cb.firstKeyChanged = 1;
}

// After the map changed, a failure leaves no cursor and no cache. A page
// with unwritten changes stays in the buffer (its position is unchanged).
void drop_cursor(ControlBlock& cb) {
  cb.cursorOffset = 0;
  cache_discard(cb);
  if (cb.pageDirty == 0) cb.currentPage = 0;
}

// When the new page keeps the cursor: the shortened page is written, then
// the new page, already on disk, becomes current with the cursor before
// its entries.
int make_new_page_current(ControlBlock& cb, const SplitPlan& plan,
                          std::span<const uint8_t> image, uint32_t page) {
  shorten_current_page(cb, plan);
  if (const int rc = write_page(cb, 1); rc != 0) {
    drop_cursor(cb);
    return rc;
  }
  const auto buffer = page_image(cb);
  std::copy(image.begin(), image.end(), buffer.begin());
  cb.currentPage = static_cast<uint16_t>(cb.currentPage + 1);
  cb.currentMapEntry = format::make_map_entry(page);
  cb.cursorOffset = format::kFirstEntryOffset;
  cb.pageDirty = 0;
  cb.firstKeyChanged = 0;
  cache_put(cb, cb.currentPage, first_entry(buffer), 0);
  return 0;
}

// The split once the new page's image is at hand: page slots grown when
// none is free, changeCount and writeStamp raised, the new page written
// into its slot and entered in the map, the current page shortened, and
// the cursor left on the page that keeps it.
int split_with(ControlBlock& cb, const SplitPlan& plan,
               std::span<uint8_t> image) {
  if (free_pages(cb) == 0) {
    if (const int rc = grow_page_slots(cb); rc != 0) return rc;
  }
  add_header_u32(cb, format::kChangeCountOffset, 1);
  add_header_u32(cb, format::kWriteStampOffset, 1);
  cb.headerDirty = 1;
  build_new_page(cb, plan, image);
  const uint32_t page = uint32_t{page_count(cb)} + 1;
  if (const int rc = write_new_page(cb, image, page); rc != 0) return rc;
  if (const int rc = take_slot(cb, page); rc != 0) return rc;
  if (plan.newPageCurrent) {
    return make_new_page_current(cb, plan, image, page);
  }
  shorten_current_page(cb, plan);
  cache_put(cb, cb.currentPage, first_entry(page_image(cb)), 1);
  cache_put(cb, static_cast<uint16_t>(cb.currentPage + 1), first_entry(image),
            0);
  return 0;
}

}  // namespace

int split_page(ControlBlock& cb, std::size_t entry_length,
               PageScratch* scratch) {
  SplitPlan plan;
  if (const int rc = plan_split(cb, entry_length, plan); rc != 0) return rc;
  PageScratch own;
  PageScratch& image = (scratch != nullptr) ? *scratch : own;
  if (const int rc = image.make(page_size(cb)); rc != 0) return rc;
  return split_with(cb, plan, image.bytes());
}

}  // namespace recmgr::engine
