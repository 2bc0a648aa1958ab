// recmgr/check/page_walk.h - the entries of one data page image, walked as
// a load validates them. Part of the structural checker; the check and the
// tool's dump both read pages through it.
#ifndef ORDX_RECMGR_CHECK_PAGE_WALK_H
#define ORDX_RECMGR_CHECK_PAGE_WALK_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace recmgr::check {

// One entry of a walked page; `key` and `data` point into the page image.
struct PageEntry {
  std::size_t offset = 0;
  int16_t fragment = 0;
  std::span<const uint8_t> key;
  std::span<const uint8_t> data;
};

// Walks the entries of `page` (a whole page image) into `entries`. Returns
// an empty text when the page is sound, else what is wrong; `entries` then
// holds the entries before the fault. Never reads outside `page`.
std::string walk_page(std::span<const uint8_t> page,
                      std::vector<PageEntry>& entries);

// The page's usedLength word (0 when the image is too short for it).
uint16_t page_used_length(std::span<const uint8_t> page);

}  // namespace recmgr::check

#endif  // ORDX_RECMGR_CHECK_PAGE_WALK_H
