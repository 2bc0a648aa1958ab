// recmgr/format/map_format.h - the page map that follows the header in the map
// file, and the image of it the control block holds. Part of the format layer:
// it knows the entry format, not what the pages hold.
//
// Byte order: little-endian.
//
// Offset (in the map) | Width | Name      | Meaning
// --------------------+-------+-----------+------------------------------
//               4 x i |   u32 | entry i   | the page at position i + 1 in
//                     |       |           | key order (0-based entry i)
//
// Entry (u32):
//
//   bits 31..24   bits 23..0
//   +----------+-----------------------------+
//   | flags    | physical page number (1-)   |
//   +----------+-----------------------------+
//
// Invariants every writer keeps (check_page_map verifies them):
//   1. the map holds pageCount + freePages entries of 4 bytes;
//   2. the flag byte of every entry is 0;
//   3. the first pageCount entries name the physical pages 1 to pageCount,
//      each exactly once;
//   4. the entries from pageCount on (free slots) are 0.
// A new dataset's map is one entry with the value 1 (bytes 01 00 00 00).
#ifndef ORDX_RECMGR_FORMAT_MAP_FORMAT_H
#define ORDX_RECMGR_FORMAT_MAP_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace recmgr::format {

inline constexpr std::size_t kMapEntrySize = 4;
inline constexpr uint32_t kMapPageMask = 0x00FFFFFF;
inline constexpr int kMapFlagsShift = 24;

// The physical page number of an entry (bits 0 to 23).
constexpr uint32_t map_entry_page(uint32_t entry) {
  return entry & kMapPageMask;
}

// The flag byte of an entry (bits 24 to 31); non-zero marks a refused page.
constexpr uint8_t map_entry_flags(uint32_t entry) {
  return static_cast<uint8_t>(entry >> kMapFlagsShift);
}

// The entry for physical page `page` with a zero flag byte.
// REQUIRES: page <= kMapPageMask.
constexpr uint32_t make_map_entry(uint32_t page) { return page & kMapPageMask; }

// The bytes of a map of `slots` entries.
constexpr std::size_t map_bytes(uint32_t slots) {
  return std::size_t{slots} * kMapEntrySize;
}

// What check_page_map finds wrong, one code per invariant, in checking
// order.
enum MapFault : int {
  kMapSound = 0,
  kMapTooShort = 1,        // fewer than 4 x (pageCount + freePages) bytes
  kMapFlagsSet = 2,        // an entry with a non-zero flag byte
  kMapPageOutOfRange = 3,  // an entry in use naming 0 or above pageCount
  kMapPageTwice = 4,       // two entries in use naming one page
  kMapFreeSlotInUse = 5,   // a free slot that is not 0
};

// Checks the invariants above for a map of `page_count` pages in use and
// `free_pages` free slots. Returns kMapSound (0) or the first fault found,
// through recmgr::corruption.
[[nodiscard]] int check_page_map(std::span<const uint8_t> map,
                                 uint16_t page_count, uint16_t free_pages);

}  // namespace recmgr::format

#endif  // ORDX_RECMGR_FORMAT_MAP_FORMAT_H
