// tests/recmgr/engine/engine_faults_test.cc - failures injected into the
// engine's writers through the platform hooks: disk full while growing, a
// failed write in a split, a failed read or a bad page in a page removal,
// memory refused. Each gives its code, and the dataset closes and opens
// again afterwards; where nothing reached the files, it is still sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/test_hooks.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/page.h"
#include "recmgr/format/header_format.h"
#include "tests/recmgr/support/dataset_fixture.h"

namespace recmgr::engine {
namespace {

using testing::Bytes;
using testing::DatasetPlan;
using testing::DatasetTest;
using testing::EntryPlan;
using testing::key_bytes;
using testing::PagePlan;
using testing::pattern;

// DOS errors the hooks inject: below 32, so the retry rule does not try
// again.
constexpr uint16_t kWriteFault = 29;
constexpr uint16_t kReadFault = 30;

EntryPlan one(const std::string& key) {
  return {key, format::kOnlyFragment, key_bytes(key + "-data")};
}

DatasetPlan full_page_plan() {
  DatasetPlan plan;
  plan.pages = {{{{"m1", format::kOnlyFragment, pattern(500, 1)},
                  {"m2", format::kOnlyFragment, pattern(500, 2)}}}};
  return plan;
}

// Three pages: b alone in the middle; the highest physical page is the
// first position.
DatasetPlan three_pages_plan() {
  DatasetPlan plan;
  plan.pages = {{{one("a")}}, {{one("b")}}, {{one("c")}}};
  plan.physical = {3, 1, 2};
  return plan;
}

class EngineFaultsTest : public DatasetTest {
 protected:
  // Closes and opens the dataset again with the hooks off; returns the
  // checker's problems.
  std::vector<check::Problem> reopen_and_check() {
    OrdxHookReset();
    const auto problems = check_closed();
    EXPECT_NE(cb_, nullptr) << "the dataset did not open again";
    return problems;
  }
  void expect_sound_after_reopen() {
    const auto problems = reopen_and_check();
    EXPECT_TRUE(problems.empty()) << describe(problems);
  }
};

TEST_F(EngineFaultsTest, DiskFullWhileGrowingTheFirstKeyFile) {
  open_attached(full_page_plan());
  const Bytes index_before = read_file(index_path());
  OrdxHookFail(ORDX_OP_LWRITE, 1, 1, 39);  // every write: disk full
  EXPECT_EQ(put("z", pattern(20, 1)), kOrdDiskError);
  EXPECT_EQ(header16(format::kFreePagesOffset), 0);
  EXPECT_EQ(read_file(index_path()), index_before);
  expect_sound_after_reopen();
  ASSERT_NE(cb_, nullptr);
  EXPECT_EQ(put("z", pattern(20, 1)), 0);
  EXPECT_EQ(header16(format::kPageCountOffset), 2);
}

TEST_F(EngineFaultsTest, FailedWritesInASplitGiveDiskError) {
  struct Case {
    uint32_t write;
    bool sound;
    const char* note;
  };
  // With a free slot the split writes: the new page (1), its first-key
  // slot (2), the header (3) and map (4), then the shortened page (5).
  const Case cases[] = {
      {1, true, "the new page"},
      {2, true, "the new page's first-key slot"},
      {3, true, "the header: the map change is taken back"},
      {4, true, "the map: the map change is taken back"},
      {5, true, "the shortened page, written later by the close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    DatasetPlan plan;
    plan.pages = {{{{"a1", format::kOnlyFragment, pattern(300, 1)},
                    {"a2", format::kOnlyFragment, pattern(300, 4)},
                    {"c", format::kOnlyFragment, pattern(300, 2)}}}};
    plan.freePages = 1;
    open_attached(plan);
    OrdxHookFail(ORDX_OP_LWRITE, c.write, 0, kWriteFault);
    EXPECT_EQ(put("b", pattern(200, 3)), kOrdDiskError);
    EXPECT_EQ(header32(format::kKeyCountOffset), 3u);
    const auto problems = reopen_and_check();
    EXPECT_EQ(problems.empty(), c.sound) << describe(problems);
    ASSERT_NE(cb_, nullptr);
    EXPECT_EQ(get("b"), std::nullopt);
    EXPECT_EQ(get("c"), pattern(300, 2));
    release_block();
  }
}

TEST_F(EngineFaultsTest, FailedReadOfTheMovingPageLeavesAnEmptyPage) {
  open_attached(three_pages_plan());
  ASSERT_TRUE(get("b").has_value());  // the delete needs no read to find it
  OrdxHookReset();
  OrdxHookFail(ORDX_OP_LREAD, 1, 1, kReadFault);
  EXPECT_EQ(erase("b"), kOrdDiskError);
  EXPECT_EQ(header16(format::kPageCountOffset), 3);
  EXPECT_EQ(header32(format::kKeyCountOffset), 2u);
  EXPECT_EQ(cb_->currentPage, 0);
  EXPECT_EQ(cb_->cursorOffset, 0);
  EXPECT_EQ(cb_->firstKeyCache, nullptr);
  // The emptied page stays in the map, without entries: sound.
  expect_sound_after_reopen();
  ASSERT_NE(cb_, nullptr);
  EXPECT_EQ(get("b"), std::nullopt);
  EXPECT_EQ(scan_forwards().size(), 2u);
  ASSERT_EQ(put("b", key_bytes("again")), 0);
  EXPECT_EQ(get("b"), key_bytes("again"));
}

TEST_F(EngineFaultsTest, BadPageMetInARemovalGivesValidityCheck) {
  open_attached(three_pages_plan());
  ASSERT_TRUE(get("b").has_value());
  poke(data_path(), 2 * plan_.pageSize + format::kFirstEntryOffset,
       {0xFF, 0x7F});
  EXPECT_EQ(erase("b"), kOrdDataValidityCheck);
  EXPECT_EQ(header16(format::kPageCountOffset), 3);
  const auto problems = reopen_and_check();
  ASSERT_EQ(problems.size(), 1u) << describe(problems);
  EXPECT_EQ(problems[0].kind, check::ProblemKind::kPageInvalid);
  EXPECT_EQ(problems[0].page, 3u);
}

TEST_F(EngineFaultsTest, FailedWriteOfTheEmptiedPageKeepsItToWriteLater) {
  open_attached(three_pages_plan());
  ASSERT_TRUE(get("b").has_value());
  OrdxHookReset();
  OrdxHookFail(ORDX_OP_LWRITE, 1, 0, kWriteFault);
  EXPECT_EQ(erase("b"), kOrdDiskError);
  EXPECT_EQ(header16(format::kPageCountOffset), 3);
  EXPECT_EQ(cb_->pageDirty, 1);
  EXPECT_EQ(cb_->currentPage, 2);
  expect_sound_after_reopen();
  ASSERT_NE(cb_, nullptr);
  EXPECT_EQ(get("b"), std::nullopt);
}

TEST_F(EngineFaultsTest, MemoryRefusedBeforeASplitChangesNothing) {
  struct Case {
    OrdxHookOp op;
    const char* note;
  };
  const Case cases[] = {
      {ORDX_OP_GLOBAL_ALLOC, "the new page's image"},
      {ORDX_OP_GLOBAL_REALLOC, "the larger page map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    open_attached(full_page_plan());
    ASSERT_TRUE(get("m1").has_value());
    const Bytes map_before = read_file(map_path());
    OrdxHookFail(c.op, 1, 0, 8);
    EXPECT_EQ(put("z", pattern(20, 1)), kOrdOutOfMemory);
    EXPECT_EQ(header16(format::kPageCountOffset), 1);
    EXPECT_EQ(header32(format::kChangeCountOffset), 0u);
    EXPECT_EQ(read_file(map_path()), map_before);
    expect_sound_after_reopen();
    ASSERT_NE(cb_, nullptr);
    EXPECT_EQ(put("z", pattern(20, 1)), 0);
    release_block();
  }
}

// The files stay open while they grow and shrink: a put that adds page
// slots and a delete that gives them back open and close nothing, so no
// other holder of a file can come between a close and an open.
TEST_F(EngineFaultsTest, GrowthAndShrinkingKeepTheFilesOpen) {
  open_attached(full_page_plan());
  const uint16_t data = cb_->dataFile;
  const uint16_t index = cb_->indexFile;
  const uint16_t map = cb_->mapFile;
  OrdxHookReset();
  OrdxHookFail(ORDX_OP_LOPEN, 1, 1, 5);  // an open would fail
  EXPECT_EQ(put("z", pattern(20, 1)), 0);
  EXPECT_EQ(header16(format::kPageCountOffset), 2) << "the put split a page";
  EXPECT_EQ(erase("z"), 0);
  for (const char* key : {"m1", "m2"}) EXPECT_EQ(erase(key), 0) << key;
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LOPEN), 0u);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LCLOSE), 0u);
  EXPECT_EQ(cb_->dataFile, data);
  EXPECT_EQ(cb_->indexFile, index);
  EXPECT_EQ(cb_->mapFile, map);
  OrdxHookReset();
  const auto problems = reopen_and_check();
  EXPECT_TRUE(problems.empty()) << describe(problems);
}

}  // namespace
}  // namespace recmgr::engine
