// recmgr/engine/page_buffer.cc - loading and writing the page buffer. Part
// of the page engine.
#include "recmgr/engine/page_buffer.h"

#include "recmgr/codes/corruption.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/first_key_cache.h"
#include "recmgr/engine/first_key_file.h"
#include "recmgr/engine/page.h"
#include "recmgr/pager/pager.h"

namespace recmgr::engine {

namespace {

// Where physical page `page` (1-based) starts in the data file.
uint32_t page_offset(const ControlBlock& cb, uint32_t page) {
  return (page - 1) * uint32_t{page_size(cb)};
}

// Reads physical page `page` into the buffer and validates it. Returns 0,
// 14 for a failed or short read, or the validation code.
int read_page(ControlBlock& cb, uint32_t page) {
  const auto image = page_image(cb);
  const uint32_t offset = page_offset(cb, page);
  const auto size = static_cast<uint32_t>(image.size());
  const int64_t got = pager::read(cb, format::FileKind::kData, offset, image);
  if (got != static_cast<int64_t>(size)) return kOrdDiskError;
  // The pager remembers a page that passed its checks until it changes.
  if (pager::marked_sound(cb, format::FileKind::kData, offset, size)) return 0;
  if (validate_page(image) != format::kPageSound) return kOrdDataValidityCheck;
  pager::mark_sound(cb, format::FileKind::kData, offset, size);
  return 0;
}

// Reads the page; when it fails validation, keeps kPageValidationBase +
// the failed check in lastError (when clear) and reads it once more.
int read_valid_page(ControlBlock& cb, uint32_t page) {
  if (const int rc = read_page(cb, page); rc != kOrdDataValidityCheck) {
    return rc;
  }
  set_error_if_clear(cb, kPageValidationBase + validate_page(page_image(cb)));
  return read_page(cb, page);
}

}  // namespace

int physical_page(const ControlBlock& cb, uint32_t map_entry, uint32_t& page) {
  page = format::map_entry_page(map_entry);
  if (format::map_entry_flags(map_entry) != 0 || page == 0 ||
      page > map_slots(cb)) {
    return corruption(kPageMapInconsistent);
  }
  return 0;
}

int read_page_copy(ControlBlock& cb, uint16_t position,
                   std::span<uint8_t> image, uint32_t& page) {
  if (position == 0 || position > page_count(cb)) {
    return corruption(kPageMapInconsistent);
  }
  if (const int rc = physical_page(cb, map_entry(cb, position - 1u), page);
      rc != 0) {
    return rc;
  }
  const int64_t got =
      pager::read(cb, format::FileKind::kData, page_offset(cb, page), image);
  return got == static_cast<int64_t>(image.size()) ? 0 : kOrdDiskError;
}

int load_page(ControlBlock& cb, uint16_t position) {
  if (position == 0 || position > page_count(cb)) {
    store_error(cb, corruption(kPageMapInconsistent));
    return kPageMapInconsistent;
  }
  if (position == cb.currentPage) return 0;
  if (cb.pageDirty != 0) {
    if (const int rc = write_page(cb, 0); rc != 0) {
      store_error(cb, rc);
      return rc;
    }
  }
  cb.currentMapEntry = map_entry(cb, position - 1u);
  cb.currentPage = 0;
  uint32_t page = 0;
  int rc = physical_page(cb, cb.currentMapEntry, page);
  if (rc == 0) rc = read_valid_page(cb, page);
  if (rc != 0) {
    cb.cursorOffset = 0;
    if (rc != kOrdDataValidityCheck) store_error(cb, rc);
    return rc;
  }
  cb.currentPage = position;
  cache_put(cb, position, first_entry(page_image(cb)), 0);
  store_error(cb, 0);
  return 0;
}

void note_page_shift(ControlBlock& cb, std::size_t from, std::size_t to,
                     std::size_t length) {
  uint32_t page = 0;
  if (cb.currentPage == 0 || length == 0 ||
      physical_page(cb, cb.currentMapEntry, page) != 0) {
    return;
  }
  const uint32_t start = page_offset(cb, page);
  pager::note_move(cb, format::FileKind::kData,
                   format::LogMove{start + static_cast<uint32_t>(from),
                                   start + static_cast<uint32_t>(to),
                                   static_cast<uint32_t>(length)});
}

int write_page(ControlBlock& cb, int shift) {
  if (cb.currentPage == 0) return kPageMapInconsistent;
  const auto image = page_image(cb);
  uint32_t page = 0;
  int rc = physical_page(cb, cb.currentMapEntry, page);
  // A first key that could not be recorded must not reach the page either.
  if (rc == 0 && cb.firstKeyChanged != 0) rc = first_key_file_blocks_writes(cb);
  if (rc == 0 && !set_page_stamp(image, write_stamp(cb))) {
    rc = corruption(kPageMapInconsistent);
  }
  if (rc == 0) {
    if (!pager::write(cb, format::FileKind::kData, page_offset(cb, page),
                      image)) {
      rc = kOrdDiskError;
    }
  }
  if (rc != 0) {
    store_error(cb, rc);
    return rc;
  }
  cb.pageDirty = 0;
  if (cb.firstKeyChanged != 0) rc = write_first_key_record(cb, image, page);
  cache_put(cb, cb.currentPage, first_entry(image), shift);
  cb.firstKeyChanged = 0;
  store_error(cb, rc);
  return rc;
}

}  // namespace recmgr::engine
