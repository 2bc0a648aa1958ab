// tests/recmgr/engine/page_slots_test.cc - finding the map position that
// names a physical page, over maps of every length around the sixteen
// entries the search compares at a time.
#include "recmgr/engine/page_slots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recmgr/engine/control_access.h"
#include "recmgr/format/map_format.h"
#include "tests/recmgr/support/dataset_fixture.h"

namespace recmgr::engine {
namespace {

using testing::DatasetPlan;

// `count` pages of one entry each, their physical pages in reverse order:
// position p holds physical page count + 1 - p.
DatasetPlan reversed_plan(uint32_t count) {
  DatasetPlan plan;
  for (uint32_t p = 0; p < count; ++p) {
    std::string key = "k" + std::to_string(1000 + p);
    plan.pages.push_back({{{key, -1, {1}}}});
    plan.physical.push_back(count - p);
  }
  return plan;
}

class PageSlotsTest : public testing::DatasetTest {};

TEST_F(PageSlotsTest, FindsThePositionOfEveryPhysicalPage) {
  for (const uint32_t count : {1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u, 50u}) {
    SCOPED_TRACE("pages: " + std::to_string(count));
    auto& cb = open_attached(reversed_plan(count));
    for (uint32_t page = 1; page <= count; ++page) {
      EXPECT_EQ(position_of_physical(cb, page), count + 1 - page)
          << "physical page " << page;
    }
    EXPECT_EQ(position_of_physical(cb, count + 1), 0) << "a page not in use";
    EXPECT_EQ(position_of_physical(cb, 0), 0);
    release_block();
  }
}

// Only the page bits of an entry count: a flag byte set on an entry does
// not hide its page.
TEST_F(PageSlotsTest, LooksOnlyAtThePageBitsOfEntriesInUse) {
  auto& cb = open_attached(reversed_plan(20));
  const auto map = map_image(cb);
  // Position 18 holds physical page 3; set its flag byte.
  map[format::map_bytes(17) + 3] = 0x80;
  EXPECT_EQ(position_of_physical(cb, 3), 18);
  release_block();
}

}  // namespace
}  // namespace recmgr::engine
