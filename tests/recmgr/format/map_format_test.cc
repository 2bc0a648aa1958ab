// tests/recmgr/format/map_format_test.cc - page map entries and the map's
// checks.
#include "recmgr/format/map_format.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "recmgr/format/byte_order.h"

namespace recmgr::format {
namespace {

using Bytes = std::vector<uint8_t>;

// A map of `pages` pages in use, in the reverse physical order, and `free`
// free slots.
Bytes make_map(uint16_t pages, uint16_t free) {
  // map_bytes gives 4 bytes per entry (16379 entries make 65516), so the map starts as pages +
  // free zeroed entries.
  Bytes map(map_bytes(uint32_t{pages} + free), 0);
  for (uint16_t i = 0; i < pages; ++i) {
    // Entry i holds page pages - i, so make_map(4, 2) gives 4, 3, 2, 1 and two zero free slots.
    EXPECT_TRUE(store_u32(map, map_bytes(i), make_map_entry(pages - i)));
  }
  return map;
}

TEST(MapFormat, EntryHoldsPageInLow24BitsAndFlagsInTopByte) {
  EXPECT_EQ(map_entry_page(0x12345678), 0x345678u);
  EXPECT_EQ(map_entry_flags(0x12345678), 0x12);
  EXPECT_EQ(make_map_entry(1), 1u);
  Bytes bytes(4);
  ASSERT_TRUE(store_u32(bytes, 0, make_map_entry(1)));
  EXPECT_EQ(bytes, (Bytes{0x01, 0x00, 0x00, 0x00}))
      << "a new dataset's one entry";
  EXPECT_EQ(map_bytes(16379), 65516u);
}

TEST(MapFormat, CheckFindsEachBrokenInvariant) {
  using Damage = std::function<void(Bytes&)>;
  auto entry = [](uint32_t i, uint32_t value) -> Damage {
    return [=](Bytes& m) { (void)store_u32(m, map_bytes(i), value); };
  };
  struct Case {
    Damage damage;
    int fault;
    const char* note;
  };
  // Each damage changes one entry of make_map(4, 2): entry(0, 3) puts page 3 at entries 0 and 1,
  // entry(0, 5) names a page past the 4 in use, and entry(4, 5) writes a nonzero value into the
  // first free slot.
  const Case cases[] = {
      {[](Bytes&) {}, kMapSound, "sound"},
      {[](Bytes& m) { m.pop_back(); }, kMapTooShort, "one byte short"},
      {entry(1, 0x01000004), kMapFlagsSet, "flag byte on a page in use"},
      {entry(5, 0x02000000), kMapFlagsSet, "flag byte on a free slot"},
      {entry(0, 0), kMapPageOutOfRange, "page 0"},
      {entry(0, 5), kMapPageOutOfRange, "a page past pageCount"},
      {entry(0, 3), kMapPageTwice, "page 3 twice"},
      {entry(4, 5), kMapFreeSlotInUse, "a free slot in use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    Bytes map = make_map(4, 2);
    c.damage(map);
    EXPECT_EQ(check_page_map(map, 4, 2), c.fault);
  }
  // A one-page map with no free slot, the four bytes a new dataset holds, is sound.
  EXPECT_EQ(check_page_map(Bytes{1, 0, 0, 0}, 1, 0), kMapSound);
}

}  // namespace
}  // namespace recmgr::format
