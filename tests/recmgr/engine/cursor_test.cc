// tests/recmgr/engine/cursor_test.cc - exact search and stepping through a
// dataset: both ends, page boundaries, pages without entries, keys out of
// order, and failed loads.
#include "recmgr/engine/cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/test_hooks.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/page_buffer.h"
#include "tests/recmgr/support/dataset_fixture.h"

namespace recmgr::engine {
namespace {

using testing::DatasetPlan;
using testing::DatasetTest;

// Every entry of the sample in order, fragments included, as key:fragment.
const std::vector<std::string> kSampleEntries = {
    "apple:-1", "banana:-1", "cherry:1", "cherry:2", "cherry:-3", "date:-1",
    "elder:-1", "fig:1",     "fig:-2",   "grape:-1", "kiwi:-1",   "lemon:-1",
    "mango:-1", "nut:-1",    "olive:-1", "pear:-1"};

std::string label(const std::optional<EntryView>& e) {
  if (!e) return "<none>";
  return std::string(e->key.begin(), e->key.end()) + ":" +
         std::to_string(e->fragment);
}

class CursorTest : public DatasetTest {
 protected:
  std::optional<EntryView> find(const std::string& key) {
    return find_key(*cb_, testing::key_bytes(key));
  }
  // Steps with next_entry until it yields nothing, so the list stops at the end of the dataset or
  // at the first failure, and lastError must be checked separately.
  std::vector<std::string> walk_forwards() {
    std::vector<std::string> seen;
    while (const auto e = next_entry(*cb_)) seen.push_back(label(e));
    return seen;
  }
  // Inserting each entry at the front makes a backward walk read in ascending order, so it can be
  // compared directly with kSampleEntries.
  std::vector<std::string> walk_backwards() {
    std::vector<std::string> seen;
    while (const auto e = previous_entry(*cb_))
      seen.insert(seen.begin(), label(e));
    return seen;
  }
};

// Runs with the index on and off and with empty pages in the plan; for every record the search
// must stop on the first fragment, with the cursor on it (cursorBetween 0) and no error.
TEST_F(CursorTest, FindKeyStopsOnTheFirstFragmentOfEveryRecord) {
  for (bool index : {true, false}) {
    SCOPED_TRACE(index);
    DatasetPlan plan = testing::sample_with_empty_pages();
    plan.withIndex = index;
    open_attached(plan);
    for (const std::string& key : testing::record_keys(plan)) {
      SCOPED_TRACE(key);
      const auto found = find(key);
      ASSERT_TRUE(found);
      EXPECT_EQ(key_of(found), key);
      EXPECT_TRUE(starts_record(found->fragment));
      EXPECT_EQ(cb_->cursorOffset, found->offset);
      EXPECT_EQ(cb_->cursorBetween, 0);
      EXPECT_EQ(cb_->lastError, 0);
      // The same key in capitals finds the same entry.
      std::string upper = key;
      // The key is rewritten in capitals; the search must still find the stored lower-case key, so
      // matching ignores letter case.
      for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
      EXPECT_EQ(key_of(find(upper)), key);
    }
    release_block();
  }
}

// A miss leaves cursorBetween 1 at the point where the key would be inserted: previous_entry gives
// the key below, next_entry the key above. For example, "coconut" lands on page 2 between
// cherry:-3 and date:-1, and "zzz" lands after pear on page 6.
TEST_F(CursorTest, MissLeavesTheInsertionPoint) {
  auto& cb = open_attached(testing::sample_plan());
  struct Case {
    const char* key;
    uint16_t page;
    const char* previous;
    const char* next;
  };
  const Case cases[] = {
      {"aardvark", 1, "<none>", "apple:-1"},
      {"blueberry", 1, "banana:-1", "cherry:1"},
      {"coconut", 2, "cherry:-3", "date:-1"},
      {"elf", 2, "elder:-1", "fig:1"},
      {"kumquat", 4, "kiwi:-1", "lemon:-1"},
      {"zzz", 6, "pear:-1", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_FALSE(find(c.key));
    EXPECT_EQ(cb.currentPage, c.page);
    EXPECT_EQ(cb.cursorBetween, 1);
    EXPECT_EQ(cb.lastError, 0);
    // previous_entry moves the cursor, so the offset is saved to show that repeating the miss puts
    // it back at exactly the same point.
    const uint16_t offset = cb.cursorOffset;
    EXPECT_EQ(label(previous_entry(cb)), c.previous);
    EXPECT_FALSE(find(c.key));
    EXPECT_EQ(cb.cursorOffset, offset);
    EXPECT_EQ(label(next_entry(cb)), c.next);
  }
  // Below every key: offset 4 of position 1.
  EXPECT_FALSE(find("a"));
  // Offset 4 is where the first entry of a page starts, the same offset goto_first uses.
  EXPECT_EQ(cb.currentPage, 1);
  EXPECT_EQ(cb.cursorOffset, 4);
}

// Counts page reads through the platform hook: searches that are answered by the page already in
// the buffer must read nothing, and only "kiwi", which is on page 4, makes a read.
TEST_F(CursorTest, SearchWithinTheBufferedPageReadsNothing) {
  open_attached(testing::sample_plan());
  ASSERT_TRUE(find("date"));
  OrdxHookReset();
  EXPECT_TRUE(find("elder"));
  // "dog" falls between date and elder, so the miss is answered on the buffered page 2 without a
  // read.
  EXPECT_FALSE(find("dog"));
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LREAD), 0u);
  EXPECT_TRUE(find("kiwi"));
  EXPECT_GT(OrdxHookCalls(ORDX_OP_LREAD), 0u);
  // The last page answers for keys above all.
  ASSERT_TRUE(find("pear"));
  // Page 6 is now buffered, and a key above every key must be answered there without a read.
  OrdxHookReset();
  EXPECT_FALSE(find("zzz"));
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LREAD), 0u);
}

// The full list must appear in both directions, both with and without empty pages in between, so
// stepping skips pages that have no entries.
TEST_F(CursorTest, StepsThroughEveryEntryBothWays) {
  for (bool empty_pages : {false, true}) {
    SCOPED_TRACE(empty_pages);
    open_attached(empty_pages ? testing::sample_with_empty_pages()
                              : testing::sample_plan());
    goto_first(*cb_);
    EXPECT_EQ(cb_->cursorOffset, 4);
    EXPECT_EQ(cb_->cursorBetween, 1);
    EXPECT_EQ(walk_forwards(), kSampleEntries);
    EXPECT_EQ(cb_->lastError, 0);
    // At the end the cursor stays between entries, and repeated next_entry calls keep failing
    // without moving it.
    EXPECT_EQ(cb_->cursorBetween, 1) << "at the end";
    EXPECT_FALSE(next_entry(*cb_)) << "and it stays there";
    EXPECT_FALSE(current_entry(*cb_));
    EXPECT_EQ(walk_backwards(), kSampleEntries);
    EXPECT_EQ(cb_->currentPage, 1);
    EXPECT_EQ(cb_->cursorOffset, 4) << "the start";
    EXPECT_EQ(cb_->cursorBetween, 1);
    EXPECT_FALSE(previous_entry(*cb_));
    EXPECT_EQ(cb_->cursorOffset, 4);
    EXPECT_EQ(label(next_entry(*cb_)), "apple:-1");
    release_block();
  }
}

// goto_last places the cursor on the last entry. After a failed next_entry the cursor stands after
// pear, so the next previous_entry gives pear itself before it moves on to olive.
TEST_F(CursorTest, GotoLastAndFirst) {
  for (bool empty_pages : {false, true}) {
    SCOPED_TRACE(empty_pages);
    open_attached(empty_pages ? testing::sample_with_empty_pages()
                              : testing::sample_plan());
    EXPECT_EQ(label(goto_last(*cb_)), "pear:-1");
    EXPECT_EQ(cb_->cursorBetween, 0);
    EXPECT_FALSE(next_entry(*cb_));
    EXPECT_EQ(label(previous_entry(*cb_)), "pear:-1");
    EXPECT_EQ(label(previous_entry(*cb_)), "olive:-1");
    EXPECT_EQ(label(current_entry(*cb_)), "olive:-1");
    goto_first(*cb_);
    EXPECT_FALSE(current_entry(*cb_)) << "before the first entry";
    EXPECT_EQ(label(next_entry(*cb_)), "apple:-1");
    EXPECT_EQ(label(current_entry(*cb_)), "apple:-1");
    release_block();
  }
  // A dataset with one page and no entries: goto_last finds nothing, but this is not an error, and
  // stepping in either direction also yields nothing with lastError still 0.
  DatasetPlan empty;
  empty.pages.resize(1);
  auto& cb = open_attached(empty);
  EXPECT_FALSE(goto_last(cb));
  EXPECT_EQ(cb.cursorBetween, 1);
  EXPECT_EQ(cb.lastError, 0);
  goto_first(cb);
  EXPECT_FALSE(next_entry(cb));
  EXPECT_FALSE(previous_entry(cb));
  EXPECT_EQ(cb.lastError, 0);
}

// The miss on "elf" leaves the cursor on page 2 before its terminator. Forcing cursorBetween 0
// makes the cursor stand on the terminator itself, and current_entry then moves on to fig:1, the
// first entry of page 3.
TEST_F(CursorTest, CurrentEntryOnATerminatorMovesOn) {
  auto& cb = open_attached(testing::sample_plan());
  ASSERT_TRUE(find("elder"));
  ASSERT_EQ(label(next_entry(cb)), "fig:1");  // crossed to position 3
  EXPECT_FALSE(find("elf"));  // before the terminator of position 2
  EXPECT_EQ(cb.currentPage, 2);
  cb.cursorBetween = 0;
  EXPECT_EQ(label(current_entry(cb)), "fig:1");
  EXPECT_EQ(cb.currentPage, 3);
}

// Right after the open no search has placed a cursor. current_entry with cursorBetween 1 gives
// nothing and no error, but stepping in either direction, or current_entry with cursorBetween 0,
// records a no-cursor code.
TEST_F(CursorTest, NoCursorCodesAndKeptConditions) {
  write_dataset(testing::sample_plan());
  open_block();
  auto& cb = *attach();
  EXPECT_FALSE(current_entry(cb)) << "cursorBetween 1 after the open";
  EXPECT_EQ(cb.lastError, 0);
  EXPECT_FALSE(next_entry(cb));
  EXPECT_EQ(cb.lastError, kNoCursorForNext);
  cb.lastError = 0;
  EXPECT_FALSE(previous_entry(cb));
  EXPECT_EQ(cb.lastError, kNoCursorForPrevious);
  EXPECT_EQ(cb.cursorBetween, 1);
  cb.lastError = 0;
  cb.cursorBetween = 0;
  EXPECT_FALSE(current_entry(cb));
  EXPECT_EQ(cb.lastError, kNoCursorForCurrent);
  // A condition already recorded is what the caller learns.
  cb.lastError = kOrdDiskError;
  EXPECT_FALSE(next_entry(cb));
  EXPECT_EQ(cb.lastError, kOrdDiskError);
}

// A failed page read while crossing into the next page drops the cursor (page 0, offset 0, between
// 1) and records kOrdDiskError. A later step then keeps that code instead of replacing it with a
// no-cursor code.
TEST_F(CursorTest, FailedLoadWhileSteppingDropsTheCursor) {
  auto& cb = open_attached(testing::sample_plan());
  ASSERT_TRUE(find("elder"));
  OrdxHookFail(ORDX_OP_LREAD, 1, 0, 5);
  EXPECT_FALSE(next_entry(cb));
  EXPECT_EQ(cb.lastError, kOrdDiskError);
  EXPECT_EQ(cb.currentPage, 0);
  EXPECT_EQ(cb.cursorOffset, 0);
  EXPECT_EQ(cb.cursorBetween, 1);
  EXPECT_FALSE(next_entry(cb));
  EXPECT_EQ(cb.lastError, kOrdDiskError) << "kept, not 101";
  // Backwards across a boundary.
  OrdxHookReset();
  ASSERT_TRUE(find("date"));
  // cherry:-3 is the first entry of page 2, so the next backward step has to load page 1, which is
  // the read that fails.
  ASSERT_EQ(label(previous_entry(cb)), "cherry:-3");
  OrdxHookFail(ORDX_OP_LREAD, 1, 0, 5);
  EXPECT_FALSE(previous_entry(cb));
  EXPECT_EQ(cb.lastError, kOrdDiskError);
  EXPECT_EQ(cb.cursorOffset, 0);
  // A search that cannot load its page leaves no cursor either.
  OrdxHookFail(ORDX_OP_LREAD, 1, 1, 5);
  EXPECT_FALSE(find("kiwi"));
  EXPECT_EQ(cb.lastError, kOrdDiskError);
  EXPECT_EQ(cb.cursorOffset, 0);
  EXPECT_EQ(cb.cursorBetween, 1);
}

// Page 2 starts with "c", which is below "m", the last key of page 1. Stepping forwards into it
// fails with kOrdSequenceError but leaves the cursor on that entry, and stepping back from there
// reports the same error and returns to page 1.
TEST_F(CursorTest, KeysOutOfOrderGiveSequenceError) {
  DatasetPlan plan;
  plan.pages = {{{{"a", -1, {}}, {"m", -1, {}}}},
                {{{"c", -1, {}}, {"x", -1, {}}}}};
  auto& cb = open_attached(plan);
  goto_first(cb);
  ASSERT_EQ(label(next_entry(cb)), "a:-1");
  ASSERT_EQ(label(next_entry(cb)), "m:-1");
  EXPECT_FALSE(next_entry(cb));
  EXPECT_EQ(cb.lastError, kOrdSequenceError);
  EXPECT_EQ(cb.currentPage, 2);
  EXPECT_EQ(cb.cursorBetween, 0) << "on the entry out of order";
  cb.lastError = 0;
  EXPECT_FALSE(previous_entry(cb));
  EXPECT_EQ(cb.lastError, kOrdSequenceError);
  EXPECT_EQ(cb.currentPage, 1);
}

}  // namespace
}  // namespace recmgr::engine
