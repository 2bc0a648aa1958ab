// tests/recmgr/engine/delete_test.cc - removing records: every fragment,
// across pages; pages left without entries leave the map, the last
// physical page moves into the freed slot, and surplus slots are given
// back by shortening the files. Page removal and the giving back of slots
// are checked at every page size of the table.
#include "recmgr/engine/delete.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/test_hooks.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/engine_entry.h"
#include "recmgr/engine/page.h"
#include "recmgr/format/header_format.h"
#include "tests/recmgr/support/dataset_fixture.h"
#include "tests/recmgr/support/page_sizes.h"

namespace recmgr::engine {
namespace {

using recmgr::testing::bytes_at;
using recmgr::testing::kTestedPageSizes;
using recmgr::testing::PageSizeName;
using testing::Bytes;
using testing::DatasetPlan;
using testing::DatasetTest;
using testing::EntryPlan;
using testing::key_bytes;
using testing::PagePlan;
using testing::pattern;
using testing::record_keys;
using testing::sample_plan;

// Builds a record of a single fragment whose data is the key followed by "-data".
EntryPlan one(const std::string& key) {
  return {key, format::kOnlyFragment, key_bytes(key + "-data")};
}

// The keys on a page image, in order, as key:fragment.
std::vector<std::string> entries_of(std::span<const uint8_t> page) {
  std::vector<std::string> out;
  for (auto e = entry_at(page, format::kFirstEntryOffset); e;
       e = entry_at(page, e->offset + e->length)) {
    out.push_back(std::string(e->key.begin(), e->key.end()) + ":" +
                  std::to_string(e->fragment));
  }
  return out;
}

std::vector<std::string> keys_of(
    const std::vector<std::pair<std::string, Bytes>>& records) {
  std::vector<std::string> keys;
  for (const auto& r : records) keys.push_back(r.first);
  return keys;
}

class DeleteTest : public DatasetTest {
 protected:
  // Requires check_closed to report no problems, printing them with describe if it does, and then
  // requires that cb_ is still set.
  void expect_sound() {
    const auto problems = check_closed();
    EXPECT_TRUE(problems.empty()) << describe(problems);
    ASSERT_NE(cb_, nullptr);
  }
  // gone must be in keys; only its first occurrence is removed, and the remaining order is kept.
  std::vector<std::string> remaining(std::vector<std::string> keys,
                                     const std::string& gone) {
    keys.erase(std::find(keys.begin(), keys.end(), gone));
    return keys;
  }
};

// The cases run at every page size of the table.
class PagedDeleteTest : public DeleteTest,
                        public ::testing::WithParamInterface<uint16_t> {
 protected:
  uint16_t page_size() const { return GetParam(); }
  // A plan of `pages` at this page size.
  DatasetPlan plan_of(std::vector<PagePlan> pages) const {
    DatasetPlan plan;
    plan.pageSize = page_size();
    plan.pages = std::move(pages);
    return plan;
  }
};

// Each TEST_P of PagedDeleteTest runs once for every size in kTestedPageSizes, named by
// PageSizeName.
INSTANTIATE_TEST_SUITE_P(PageSizes, PagedDeleteTest,
                         ::testing::ValuesIn(kTestedPageSizes), PageSizeName());

// Deleting the only record keeps its page as the single empty page at physical 1, with no free
// slots and a key count of 0, and it also clears firstKeyCache.
TEST_F(DeleteTest, OnlyRecordLeavesOneEmptyPageAndNoCache) {
  DatasetPlan plan;
  plan.pages = {{{one("solo")}}};
  open_attached(plan);
  ASSERT_TRUE(get("solo").has_value());
  EXPECT_NE(cb_->firstKeyCache, nullptr);
  ASSERT_EQ(erase("solo"), 0);
  EXPECT_EQ(header16(format::kPageCountOffset), 1);
  EXPECT_EQ(header16(format::kFreePagesOffset), 0);
  EXPECT_EQ(header32(format::kKeyCountOffset), 0u);
  EXPECT_EQ(physical_at(1), 1u);
  EXPECT_EQ(used_length(page_image(*cb_)), format::kEmptyPageUsed);
  EXPECT_EQ(cb_->firstKeyCache, nullptr);
  EXPECT_EQ(cb_->cursorBetween, 1);
  int code = 0;
  EXPECT_EQ(get("solo", &code), std::nullopt);
  EXPECT_EQ(code, kOrdNotFound);
  expect_sound();
  EXPECT_TRUE(scan_forwards().empty());
}

// A miss must change nothing: both dirty flags stay 0, the key count stays 13, and the map file is
// byte for byte the same.
TEST_F(DeleteTest, MissingKeyChangesNothing) {
  open_attached(sample_plan());
  const Bytes map_before = read_file(map_path());
  EXPECT_EQ(erase("coconut"), kOrdNotFound);
  EXPECT_EQ(cb_->pageDirty, 0);
  EXPECT_EQ(cb_->headerDirty, 0);
  EXPECT_EQ(header32(format::kKeyCountOffset), 13u);
  EXPECT_EQ(read_file(map_path()), map_before);
}

// Keys are checked before any search: an empty key, a key longer than 40 bytes, or a key
// containing a 00h byte gives kOrdInvalidKey, while a 40-byte key is searched for and simply not
// found; a block that is not writable gives kOrdAccessDenied.
TEST_F(DeleteTest, RefusedKeys) {
  struct Case {
    std::string key;
    int expected;
    const char* note;
  };
  // keySlotSize 40: a delete looks for keys of up to 40 bytes.
  const Case cases[] = {
      {"", kOrdInvalidKey, "empty"},
      {std::string(41, 'k'), kOrdInvalidKey, "longer than a key slot"},
      {std::string("a\0b", 3), kOrdInvalidKey, "a 00h byte"},
      {std::string(40, 'k'), kOrdNotFound, "as long as a key slot"},
  };
  open_attached(sample_plan());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(erase(c.key), c.expected);
  }
  cb_->writable = 0;
  EXPECT_EQ(erase("apple"), kOrdAccessDenied);
}

TEST_P(PagedDeleteTest, RecordWhoseFirstPageEmptiesContinuesOnTheMovedPage) {
  // fig:1 is alone at position 3 (physical 4); fig:-2 starts position 4.
  DatasetPlan plan = sample_plan();
  plan.pageSize = page_size();
  open_attached(plan);
  const auto keys = record_keys(plan_);
  ASSERT_EQ(erase("fig"), 0);
  // Position 3 empties, so the page count goes from 6 to 5 with one free slot, the key count from
  // 13 to 12, and the change count records the single delete.
  EXPECT_EQ(header16(format::kPageCountOffset), 5);
  EXPECT_EQ(header16(format::kFreePagesOffset), 1);
  EXPECT_EQ(header32(format::kKeyCountOffset), 12u);
  EXPECT_EQ(header32(format::kChangeCountOffset), 1u);
  // Physical 6 (position 5, lemon) moved into slot 4; position 3 now holds
  // grape and kiwi.
  EXPECT_EQ(entries_of(disk_page(4)),
            (std::vector<std::string>{"lemon:-1", "mango:-1"}));
  // Slot 4 now holds what was physical 6, so the map points position 4 at physical 4 and no
  // position refers to slot 6 any more.
  EXPECT_EQ(physical_at(4), 4u);
  EXPECT_EQ(keys_of(scan_forwards()), remaining(keys, "fig"));
  EXPECT_EQ(keys_of(scan_backwards()), remaining(keys, "fig"));
  expect_sound();
}

// Record b starts on page 1 and has its last fragment alone on page 2; deleting it empties page 2,
// so the page count goes from 3 to 2 while a and c remain.
TEST_P(PagedDeleteTest, RecordWhoseLastPageEmpties) {
  open_attached(plan_of({{{one("a"), {"b", 1, pattern(400, 1)}}},
                         {{{"b", -2, pattern(30, 2)}}},
                         {{one("c")}}}));
  ASSERT_EQ(erase("b"), 0);
  EXPECT_EQ(header16(format::kPageCountOffset), 2);
  EXPECT_EQ(header32(format::kKeyCountOffset), 2u);
  EXPECT_EQ(keys_of(scan_forwards()), (std::vector<std::string>{"a", "c"}));
  expect_sound();
}

// cherry spans pages 1 and 2, and both keep other entries, so the page count stays at 6; the
// cursor is left between entries where the record ended, and engine_next then returns date with
// its data "D".
TEST_F(DeleteTest, RecordAcrossTwoSurvivingPages) {
  open_attached(sample_plan());
  ASSERT_EQ(erase("cherry"), 0);
  EXPECT_EQ(header16(format::kPageCountOffset), 6);
  EXPECT_EQ(cb_->cursorBetween, 1);
  // The cursor stands where the record ended: before date.
  char key[256] = {};
  int16_t handle = 0;
  ASSERT_EQ(engine_next(cb_, key, &handle), 0);
  EXPECT_STREQ(key, "date");
  EXPECT_EQ(take_block(static_cast<uint16_t>(handle)), key_bytes("D"));
  expect_sound();
}

// Four one-record pages with positions 1 to 4 at physical 2, 4, 1, 3. Whichever position goes,
// three pages and one free slot remain, and every position maps to physical 3 or lower. So either
// slot 4 itself is freed, or its page, holding b, moves into the freed slot.
TEST_P(PagedDeleteTest, MiddlePageRemovalMovesTheLastPhysicalPage) {
  struct Case {
    uint16_t removed_position;
    const char* key;
    const char* note;
  };
  // Physical order 2, 4, 1, 3 for positions 1 to 4.
  const Case cases[] = {
      {2, "b", "physical 4, the highest, itself goes"},
      {4, "d", "the last position; physical 4 (b) moves into slot 3"},
      {1, "a", "the first position; physical 4 (b) moves into slot 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    DatasetPlan plan =
        plan_of({{{one("a")}}, {{one("b")}}, {{one("c")}}, {{one("d")}}});
    plan.physical = {2, 4, 1, 3};
    open_attached(plan);
    // The freed slot is read from plan_ before the erase, because the erase changes the map.
    const uint32_t freed = plan_.physical[c.removed_position - 1];
    ASSERT_EQ(erase(c.key), 0);
    EXPECT_EQ(header16(format::kPageCountOffset), 3);
    EXPECT_EQ(header16(format::kFreePagesOffset), 1);
    for (uint16_t position = 1; position <= 3; ++position) {
      EXPECT_LE(physical_at(position), 3u) << position;
    }
    if (freed != 4) {
      EXPECT_EQ(entries_of(disk_page(freed)),
                std::vector<std::string>{"b:-1"});  // physical 4 held "b"
    }
    auto keys = remaining({"a", "b", "c", "d"}, c.key);
    EXPECT_EQ(keys_of(scan_forwards()), keys);
    expect_sound();
    release_block();
  }
}

TEST_P(PagedDeleteTest, SlotsGoBackAsTheGrowthRulesSay) {
  // Records of 300 bytes on 1,024-byte pages, as long in pages at any size.
  const std::size_t length = bytes_at(300, page_size(), 1024);
  struct Case {
    uint16_t growth;
    uint16_t initial;
    const char* note;
  };
  const Case cases[] = {
      {1, 1, "growth 1 keeps at most one free slot, none at one page"},
      {3, 1, "growth 3 keeps at most three"},
      {2, 4, "four initial pages are never given back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    DatasetPlan plan = plan_of({PagePlan{}});
    // One page in use plus initial minus 1 free slots makes pages plus free equal to initial at
    // the start.
    plan.freePages = static_cast<uint16_t>(c.initial - 1);
    plan.growthPages = c.growth;
    plan.initialPages = c.initial;
    open_attached(plan);
    std::vector<std::string> keys;
    for (int i = 0; i < 60; ++i) {
      keys.push_back("key" + std::to_string(1000 + i));
      ASSERT_EQ(put(keys.back(), pattern(length, static_cast<uint8_t>(i))), 0);
    }
    EXPECT_GT(header16(format::kPageCountOffset), 15);
    // The fixed seed gives the same delete order on every run.
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    for (const std::string& key : keys) {
      ASSERT_EQ(erase(key), 0) << key;
      const uint16_t pages = header16(format::kPageCountOffset);
      const uint16_t free = header16(format::kFreePagesOffset);
      if (pages + 1 >= c.initial) {
        EXPECT_LE(free, c.growth) << key;
      }
      EXPECT_GE(pages + free, c.initial) << key;
    }
    EXPECT_EQ(header16(format::kPageCountOffset), 1);
    if (c.growth == 1 && c.initial == 1) {
      EXPECT_EQ(header16(format::kFreePagesOffset), 0);
    }
    expect_sound();
    release_block();
  }
}

}  // namespace
}  // namespace recmgr::engine
