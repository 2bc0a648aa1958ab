// tests/recmgr/engine/insert_test.cc - storing records: modes, keys the
// engine refuses, fragments, page splits at the insertion point, and the
// growth of the page slots with its free-space and slot-count checks. What
// the page size decides (how full a page gets, where it splits, how long a
// fragment is, what a growth needs) is checked at every page size of the
// table.
#include "recmgr/engine/insert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/test_hooks.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/page.h"
#include "recmgr/format/first_key_format.h"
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
using testing::full_page_plan;
using testing::key_bytes;
using testing::largest_entry_data;
using testing::PagePlan;
using testing::pattern;

// The lengths of the cases run at every page size were written for pages
// of this size.
constexpr uint16_t kShapedFor = 1024;

DatasetPlan empty_plan(uint16_t page_size = 1024) {
  DatasetPlan plan;
  plan.pageSize = page_size;
  plan.pages = {PagePlan{}};
  return plan;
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

class InsertTest : public DatasetTest {
 protected:
  void expect_sound() {
    const auto problems = check_closed();
    EXPECT_TRUE(problems.empty()) << describe(problems);
    ASSERT_NE(cb_, nullptr);
  }
};

// The cases run at every page size of the table.
class PagedInsertTest : public InsertTest,
                        public ::testing::WithParamInterface<uint16_t> {
 protected:
  uint16_t page_size() const { return GetParam(); }
  // `bytes` written for 1,024-byte pages, at this page size.
  std::size_t at(std::size_t bytes) const {
    return bytes_at(bytes, page_size(), kShapedFor);
  }
};

INSTANTIATE_TEST_SUITE_P(PageSizes, PagedInsertTest,
                         ::testing::ValuesIn(kTestedPageSizes), PageSizeName());

TEST_F(InsertTest, FirstRecordOfAnEmptyDatasetGoesToOffsetFour) {
  open_attached(empty_plan());
  ASSERT_EQ(put("alpha", key_bytes("data")), 0);
  const auto page = page_image(*cb_);
  EXPECT_EQ(entries_of(page), std::vector<std::string>{"alpha:-1"});
  EXPECT_EQ(cb_->currentPage, 1);
  EXPECT_EQ(cb_->cursorOffset, format::kFirstEntryOffset + 5 + 5 + 4);
  EXPECT_EQ(cb_->cursorBetween, 1);
  EXPECT_EQ(cb_->firstKeyChanged, 0);
  EXPECT_EQ(header32(format::kKeyCountOffset), 1u);
  // The first-key slot of physical page 1 is on disk already.
  const Bytes index = read_file(index_path());
  ASSERT_GE(index.size(), plan_.keySlotSize);
  format::FirstKeySlot slot;
  ASSERT_TRUE(format::decode_first_key_slot(
      std::span<const uint8_t>(index).first(plan_.keySlotSize), slot));
  EXPECT_EQ(slot.fragment, format::kOnlyFragment);
  EXPECT_EQ(std::string(slot.key.begin(), slot.key.end()), "alpha");
  EXPECT_EQ(get("alpha"), key_bytes("data"));
  expect_sound();
}

TEST_F(InsertTest, ModesThatRefuseChangeNothing) {
  struct Case {
    std::string key;
    uint16_t mode;
    const char* note;
  };
  const Case cases[] = {
      {"m1", 1, "add only, key stored"},
      {"M1", 1, "add only, key stored in another case"},
      {"zz", 2, "replace only, key missing"},
      {"m1", 3, "both bits, key stored"},
      {"zz", 3, "both bits, key missing"},
      {"zz", 0xFFFE, "only bits 0 and 1 count"},
  };
  open_attached(full_page_plan());
  ASSERT_TRUE(get("m1").has_value());
  const Bytes before(page_image(*cb_).begin(), page_image(*cb_).end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(put(c.key, pattern(3000, 9), c.mode), kOrdUpdateViolation);
    EXPECT_EQ(Bytes(page_image(*cb_).begin(), page_image(*cb_).end()), before);
    EXPECT_EQ(cb_->pageDirty, 0);
    EXPECT_EQ(cb_->headerDirty, 0);
    EXPECT_EQ(header16(format::kPageCountOffset), 1);
    EXPECT_EQ(header32(format::kKeyCountOffset), 2u);
  }
}

TEST_F(InsertTest, ReplaceKeepsTheKeyCountAndTakesTheNewKeyCase) {
  open_attached(full_page_plan());
  ASSERT_EQ(put("M1", key_bytes("short"), 2), 0);
  EXPECT_EQ(header32(format::kKeyCountOffset), 2u);
  EXPECT_EQ(get("m1"), key_bytes("short"));
  ASSERT_EQ(put("m2", pattern(2500, 4), 0), 0);
  EXPECT_EQ(header32(format::kKeyCountOffset), 2u);
  const auto records = scan_forwards();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].first, "M1");
  EXPECT_EQ(records[1].second, pattern(2500, 4));
  expect_sound();
}

TEST_F(InsertTest, RefusedKeysAndData) {
  struct Case {
    std::string key;
    std::size_t data;
    int expected;
    const char* note;
  };
  // keySlotSize 40: keys of up to 37 bytes fit a first-key slot whole.
  const Case cases[] = {
      {"", 0, kOrdInvalidKey, "empty key"},
      {std::string(38, 'k'), 0, kOrdInvalidKey, "one byte beyond the slot"},
      {std::string("a\0b", 3), 0, kOrdInvalidKey, "a 00h byte"},
      {"fine", 65536, kOrdBadParameterValue, "data beyond 65,535 bytes"},
      {std::string(37, 'k'), 0, 0, "the longest key"},
      {"fine", 65535, 0, "the longest data"},
  };
  open_attached(empty_plan());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(put(c.key, Bytes(c.data, 7)), c.expected);
  }
  cb_->writable = 0;
  EXPECT_EQ(put("other", {}), kOrdAccessDenied);
  cb_->writable = 1;
  EXPECT_EQ(header32(format::kKeyCountOffset), 2u);
  expect_sound();
}

TEST_P(PagedInsertTest, AscendingKeysFillEveryPageToTheBrim) {
  open_attached(empty_plan(page_size()));
  const int kRecords = static_cast<int>(at(200));
  const std::size_t length =
      format::kEntryHeaderSize + 7 + 100;  // key0000 + 100
  for (int i = 0; i < kRecords; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "key%04d", i);
    ASSERT_EQ(put(key, pattern(100, static_cast<uint8_t>(i))), 0) << key;
  }
  const uint16_t pages = header16(format::kPageCountOffset);
  // Nothing ever moved: the splits came in order, at each page's end.
  EXPECT_EQ(header32(format::kChangeCountOffset), pages - 1u);
  for (uint16_t position = 1; position < pages; ++position) {
    SCOPED_TRACE(position);
    EXPECT_EQ(physical_at(position), position);
    const Bytes page = disk_page(position);
    EXPECT_GT(used_length(page) + length, plan_.pageSize);
  }
  EXPECT_GE(pages, 20);
  EXPECT_EQ(scan_forwards().size(), static_cast<std::size_t>(kRecords));
  expect_sound();
}

TEST_P(PagedInsertTest, EntryBeforeTheFirstOfAFullPageMovesTheWholePage) {
  open_attached(full_page_plan(page_size()));
  ASSERT_EQ(put("a", pattern(10, 3)), 0);
  EXPECT_EQ(header16(format::kPageCountOffset), 2);
  EXPECT_EQ(header16(format::kFreePagesOffset), 0);
  EXPECT_EQ(physical_at(1), 1u);
  EXPECT_EQ(physical_at(2), 2u);
  EXPECT_EQ(entries_of(page_image(*cb_)), std::vector<std::string>{"a:-1"});
  EXPECT_EQ(entries_of(disk_page(2)),
            (std::vector<std::string>{"m1:-1", "m2:-1"}));
  EXPECT_EQ(header32(format::kKeyCountOffset), 3u);
  EXPECT_EQ(header32(format::kChangeCountOffset), 1u);
  EXPECT_EQ(header32(format::kWriteStampOffset), plan_.writeStamp + 1);
  EXPECT_EQ(get("m2"), pattern(largest_entry_data(page_size(), 2), 2));
  expect_sound();
}

TEST_P(PagedInsertTest, RecordOfSeveralFragmentsCrossesIntoSplitPages) {
  DatasetPlan plan;
  plan.pageSize = page_size();
  plan.pages = {{{{"a1", format::kOnlyFragment, pattern(at(300), 1)},
                  {"a2", format::kOnlyFragment, pattern(at(300), 2)}}}};
  open_attached(plan);
  // Three fragments under a one-byte key, the last three bytes short of
  // the largest (at 1024: 501, 501, 498).
  const Bytes data = pattern(3 * largest_entry_data(page_size(), 1) - 3, 5);
  ASSERT_EQ(put("b", data), 0);
  EXPECT_EQ(cb_->writeBackPending, 1);
  EXPECT_EQ(header16(format::kPageCountOffset), 3);
  EXPECT_EQ(header32(format::kKeyCountOffset), 3u);
  EXPECT_EQ(entries_of(page_image(*cb_)), std::vector<std::string>{"b:-3"});
  EXPECT_EQ(entries_of(disk_page(physical_at(2))),
            (std::vector<std::string>{"b:1", "b:2"}));
  EXPECT_EQ(get("b"), data);
  const auto backwards = scan_backwards();
  ASSERT_EQ(backwards.size(), 3u);
  EXPECT_EQ(backwards[2].second, data);
  expect_sound();
}

TEST_P(PagedInsertTest, FragmentsCarryHalfAPageLessTheKeyAndHeader) {
  struct Case {
    std::size_t length;
    std::vector<std::string> entries;  // fragment:data bytes, in order
  };
  // A 20-byte key: at most F data bytes a fragment (994 at 2048).
  const std::size_t f = largest_entry_data(page_size(), 20);
  const std::string full = std::to_string(f);
  const Case cases[] = {
      {3 * f + 18, {"1:" + full, "2:" + full, "3:" + full, "-4:18"}},
      {f, {"-1:" + full}},
      {f + 1, {"1:" + full, "-2:1"}},
      {0, {"-1:0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    open_attached(empty_plan(page_size()));
    const std::string key(20, 'k');
    ASSERT_EQ(put(key, pattern(c.length, 2)), 0);
    const auto problems = check_closed();
    ASSERT_TRUE(problems.empty()) << describe(problems);
    std::vector<std::string> entries;
    for (uint16_t position = 1; position <= header16(format::kPageCountOffset);
         ++position) {
      const Bytes page = disk_page(physical_at(position));
      for (auto e = entry_at(page, format::kFirstEntryOffset); e;
           e = entry_at(page, e->offset + e->length)) {
        entries.push_back(std::to_string(e->fragment) + ":" +
                          std::to_string(e->data.size()));
      }
    }
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(get(key), pattern(c.length, 2));
    release_block();
  }
}

TEST_P(PagedInsertTest, EntryGoesToTheSplitPageThatCanTakeIt) {
  // With M the largest entry (507 at 1024): the cursor for "b" stands at
  // M, the second half, but the page the entries from there move to
  // (M + 13 bytes) cannot take M more; the page that keeps "a" can.
  const std::size_t most = largest_entry_data(page_size(), 1);
  DatasetPlan plan;
  plan.pageSize = page_size();
  plan.pages = {{{{"a", format::kOnlyFragment, pattern(most - 4, 1)},
                  {"c", format::kOnlyFragment, pattern(most - 5, 2)},
                  {"d", format::kOnlyFragment, pattern(2, 3)}}}};
  open_attached(plan);
  ASSERT_EQ(used_length(disk_page(1)), page_size() - 1);
  ASSERT_EQ(put("b", pattern(most, 4)), 0);
  EXPECT_EQ(header16(format::kPageCountOffset), 2);
  EXPECT_EQ(entries_of(page_image(*cb_)),
            (std::vector<std::string>{"a:-1", "b:-1"}));
  EXPECT_EQ(entries_of(disk_page(physical_at(2))),
            (std::vector<std::string>{"c:-1", "d:-1"}));
  expect_sound();
}

TEST_P(PagedInsertTest, GrowthNeedsSixPagesAndASlotOfFreeSpace) {
  open_attached(full_page_plan(page_size()));
  // (pageSize + keySlotSize + 4) x growthPages + 5 x pageSize.
  const uint32_t needed = 6 * plan_.pageSize + plan_.keySlotSize + 4;
  const Bytes map_before = read_file(map_path());
  const Bytes index_before = read_file(index_path());
  OrdxHookSetFreeSpace(1, needed - 1);
  EXPECT_EQ(put("z", pattern(20, 1)), kOrdDiskFull);
  EXPECT_EQ(header16(format::kPageCountOffset), 1);
  EXPECT_EQ(header16(format::kFreePagesOffset), 0);
  EXPECT_EQ(read_file(map_path()), map_before);
  EXPECT_EQ(read_file(index_path()), index_before);
  EXPECT_EQ(get("z"), std::nullopt);
  OrdxHookSetFreeSpace(1, needed);
  EXPECT_EQ(put("z", pattern(20, 1)), 0);
  EXPECT_EQ(header16(format::kPageCountOffset), 2);
  EXPECT_EQ(read_file(index_path()).size(), 2u * plan_.keySlotSize);
  expect_sound();
}

TEST_F(InsertTest, SlotCountStaysBelowTheLimit) {
  struct Case {
    uint16_t growth;
    int expected;
    const char* note;
  };
  const Case cases[] = {
      {16379, kOrdDiskFull, "1 + 16379 slots reach the limit"},
      {16378, 0, "1 + 16378 slots stay below it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    DatasetPlan plan = full_page_plan();
    plan.growthPages = c.growth;
    open_attached(plan);
    OrdxHookSetFreeSpace(1, UINT32_MAX);  // the slot count alone decides
    EXPECT_EQ(put("z", pattern(20, 1)), c.expected);
    EXPECT_EQ(map_slots(*cb_), c.expected == 0 ? 16379u : 1u);
    if (c.expected == 0) expect_sound();
    release_block();
    OrdxHookReset();
  }
}

TEST_F(InsertTest, ReplaceThatCannotBeCompletedKeepsTheOldRecord) {
  struct Case {
    uint16_t growth;
    uint32_t free_space;
    int expected;
    const char* note;
  };
  const Case cases[] = {
      {1, 1000, kOrdDiskFull, "no disk space for the slot"},
      {16379, UINT32_MAX, kOrdDiskFull, "no slot below the limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    DatasetPlan plan = full_page_plan();
    plan.growthPages = c.growth;
    open_attached(plan);
    OrdxHookSetFreeSpace(1, c.free_space);
    // Two fragments: the page cannot take them without a split.
    EXPECT_EQ(put("m1", pattern(900, 8), 0), c.expected);
    EXPECT_EQ(get("m1"), pattern(500, 1));
    EXPECT_EQ(header32(format::kKeyCountOffset), 2u);
    OrdxHookReset();
    expect_sound();
    release_block();
  }
}

TEST_P(PagedInsertTest, SplitInTheSecondHalfWritesTheNewPageFirst) {
  DatasetPlan plan;
  plan.pageSize = page_size();
  // The cursor for "b" stands in the second half of the page (at 617 of
  // 1024).
  plan.pages = {{{{"a1", format::kOnlyFragment, pattern(at(300), 1)},
                  {"a2", format::kOnlyFragment, pattern(at(300), 4)},
                  {"c", format::kOnlyFragment, pattern(at(300), 2)}}}};
  plan.freePages = 1;  // no growth: the writes are the split's own
  open_attached(plan);
  // The new page (1), its first-key slot (2), the header (3) and map (4),
  // then the shortened page (5), which fails.
  OrdxHookFail(ORDX_OP_LWRITE, 5, 0, 29);
  EXPECT_EQ(put("b", pattern(at(200), 3)), kOrdDiskError);
  EXPECT_EQ(entries_of(disk_page(2)), std::vector<std::string>{"c:-1"});
  EXPECT_EQ(entries_of(disk_page(1)),
            (std::vector<std::string>{"a1:-1", "a2:-1", "c:-1"}));
  EXPECT_EQ(cb_->cursorOffset, 0);
  EXPECT_EQ(cb_->pageDirty, 1);  // the shortened page is still to write
  OrdxHookReset();
  int detached = -1;
  const auto problems = check_closed(&detached);
  EXPECT_EQ(detached, 0);
  EXPECT_TRUE(problems.empty()) << describe(problems);
  ASSERT_NE(cb_, nullptr);
  EXPECT_EQ(get("b"), std::nullopt);
  EXPECT_EQ(get("c"), pattern(at(300), 2));
  // Page 1 now ends with "a2" and takes "b" there.
  ASSERT_EQ(put("b", pattern(at(200), 3)), 0);
  EXPECT_EQ(entries_of(page_image(*cb_)),
            (std::vector<std::string>{"a1:-1", "a2:-1", "b:-1"}));
  expect_sound();
}

TEST_P(PagedInsertTest, FailedWriteOfTheNewPageLeavesTheMapAlone) {
  DatasetPlan plan = full_page_plan(page_size());
  plan.freePages = 1;
  open_attached(plan);
  const Bytes map_before = read_file(map_path());
  OrdxHookFail(ORDX_OP_LWRITE, 1, 0, 29);
  EXPECT_EQ(put("a", pattern(10, 3)), kOrdDiskError);
  EXPECT_EQ(header16(format::kPageCountOffset), 1);
  EXPECT_EQ(read_file(map_path()), map_before);
  EXPECT_EQ(entries_of(page_image(*cb_)),
            (std::vector<std::string>{"m1:-1", "m2:-1"}));
  OrdxHookReset();
  expect_sound();
  EXPECT_EQ(scan_forwards().size(), 2u);
}

}  // namespace
}  // namespace recmgr::engine
