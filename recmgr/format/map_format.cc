// recmgr/format/map_format.cc - the page map's checks. Part of the format
// layer.
#include "recmgr/format/map_format.h"

#include <vector>

#include "recmgr/codes/corruption.h"
#include "recmgr/format/byte_order.h"

namespace recmgr::format {

int check_page_map(std::span<const uint8_t> map, uint16_t page_count,
                   uint16_t free_pages) {
  const uint32_t slots = uint32_t{page_count} + free_pages;
  if (map.size() < map_bytes(slots)) return corruption(kMapTooShort);
  // Indexed by physical page number, so it needs page_count + 1 slots; index 0 stays unused
  // because page 0 is refused before the lookup.
  std::vector<bool> seen(std::size_t{page_count} + 1, false);
  for (uint32_t i = 0; i < slots; ++i) {
    // Entry i starts at byte 4 x i, so entry 3 is read from bytes 12 to 15.
    const uint32_t entry = load_u32(map, map_bytes(i));
    if (map_entry_flags(entry) != 0) return corruption(kMapFlagsSet);
    // The flag check comes first, so a free slot with a non-zero flag byte reports kMapFlagsSet
    // rather than kMapFreeSlotInUse.
    if (i >= page_count) {
      if (entry != 0) return corruption(kMapFreeSlotInUse);
      continue;
    }
    const uint32_t page = map_entry_page(entry);
    if (page == 0 || page > page_count) {
      return corruption(kMapPageOutOfRange);
    }
    // For example, with page_count 2 and entries 2, 2, the second entry fails here.
    if (seen[page]) return corruption(kMapPageTwice);
    seen[page] = true;
  }
  return kMapSound;
}

}  // namespace recmgr::format
