// Tests of the handle table: ownership by task, order, capacity and the
// close of a task's datasets.
#include "recmgr/exports/handle_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "recmgr/exports/frame_lock.h"

namespace recmgr::exports {
namespace {

constexpr uint16_t kTaskA = 0x1A1A;
constexpr uint16_t kTaskB = 0x2B2B;

// What the recording close routine saw, and the codes it gives back.
std::vector<uint16_t> g_released;
std::map<uint16_t, int> g_release_codes;

int recording_release(uint16_t dataset) {
  g_released.push_back(dataset);
  const auto it = g_release_codes.find(dataset);
  return it == g_release_codes.end() ? 0 : it->second;
}

class HandleTableTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  static void Reset() {
    OrdxHookReset();
    SetCurrentTask(0);
    g_released.clear();
    g_release_codes.clear();
    FrameLock lock;
    library_handle_table() = HandleTable{};
  }

  // Adds `dataset` for `task`; the thread is left in `task`.
  static void AddFor(HandleTable& table, uint16_t task, uint16_t dataset) {
    SetCurrentTask(task);
    ASSERT_EQ(table.add(dataset), 0);
  }
};

TEST_F(HandleTableTest, TasksRefuseEachOthersHandles) {
  HandleTable table;
  AddFor(table, kTaskA, 0x0101);
  AddFor(table, kTaskB, 0x0202);

  SetCurrentTask(kTaskB);
  EXPECT_FALSE(table.contains(0x0101));
  EXPECT_EQ(table.remove(0x0101), 1);
  EXPECT_TRUE(table.contains(0x0202));

  SetCurrentTask(kTaskA);
  EXPECT_FALSE(table.contains(0x0202));
  EXPECT_EQ(table.remove(0x0202), 1);
  EXPECT_TRUE(table.contains(0x0101));
  EXPECT_EQ(table.count(), 2);
}

TEST_F(HandleTableTest, RemovingFirstOfThreeKeepsTheOthersInOrder) {
  HandleTable table;
  AddFor(table, kTaskA, 0x0011);
  AddFor(table, kTaskA, 0x0022);
  AddFor(table, kTaskA, 0x0033);

  EXPECT_EQ(table.remove(0x0011), 0);
  ASSERT_EQ(table.count(), 2);
  EXPECT_EQ(table.entry(0).dataset, 0x0022);
  EXPECT_EQ(table.entry(1).dataset, 0x0033);
  EXPECT_EQ(table.entry(1).task, kTaskA);
  EXPECT_EQ(table.entry(2).task, 0);  // the freed place holds zeros
  EXPECT_EQ(table.entry(2).dataset, 0);
  EXPECT_FALSE(table.contains(0x0011));
  EXPECT_EQ(table.remove(0x0011), 1);  // a second remove finds nothing
}

TEST_F(HandleTableTest, SixtyFirstAddReportsFullAndChangesNothing) {
  HandleTable table;
  SetCurrentTask(kTaskA);
  for (uint16_t i = 1; i <= kHandleTableCapacity; ++i) {
    ASSERT_EQ(table.add(i), 0) << "add " << i;
  }
  EXPECT_EQ(table.add(0x0777), 1);
  EXPECT_EQ(table.count(), kHandleTableCapacity);
  EXPECT_FALSE(table.contains(0x0777));
  EXPECT_EQ(table.entry(kHandleTableCapacity - 1).dataset,
            kHandleTableCapacity);
  // A freed place takes the next add again.
  EXPECT_EQ(table.remove(1), 0);
  EXPECT_EQ(table.add(0x0777), 0);
  EXPECT_TRUE(table.contains(0x0777));
}

TEST_F(HandleTableTest, EmptyTableContainsNothingAndRemovesNothing) {
  HandleTable table;
  EXPECT_FALSE(table.contains(0));
  EXPECT_FALSE(table.contains(0x0101));
  EXPECT_EQ(table.remove(0x0101), 1);
}

// Entries A1 B1 A2 B2, walked from the end by task A: B2 adds 1, the failed
// close of A2 sets 14, B1 adds 1, A1 closes cleanly: 15.
TEST_F(HandleTableTest, CloseTaskClosesOwnEntriesAndDropsOthers) {
  HandleTable table;
  AddFor(table, kTaskA, 0x00A1);
  AddFor(table, kTaskB, 0x00B1);
  AddFor(table, kTaskA, 0x00A2);
  AddFor(table, kTaskB, 0x00B2);
  g_release_codes[0x00A2] = 14;

  SetCurrentTask(kTaskA);
  EXPECT_EQ(table.close_task(&recording_release), 15);
  EXPECT_EQ(g_released, (std::vector<uint16_t>{0x00A2, 0x00A1}));
  EXPECT_EQ(table.count(), 0);
  for (int i = 0; i < kHandleTableCapacity; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table.entry(i).task, 0);
    EXPECT_EQ(table.entry(i).dataset, 0);
  }
  SetCurrentTask(kTaskB);  // the other task's entries are gone, unclosed
  EXPECT_FALSE(table.contains(0x00B1));
  EXPECT_FALSE(table.contains(0x00B2));
}

TEST_F(HandleTableTest, CloseTaskResultIsTheLastFailureWalked) {
  HandleTable table;
  AddFor(table, kTaskA, 0x00A1);
  AddFor(table, kTaskB, 0x00B1);
  AddFor(table, kTaskA, 0x00A2);
  g_release_codes[0x00A1] = 4;
  g_release_codes[0x00A2] = 14;

  SetCurrentTask(kTaskA);
  // A2 gives 14, B1 makes 15, A1's failure replaces it with 4.
  EXPECT_EQ(table.close_task(&recording_release), 4);
  EXPECT_EQ(table.count(), 0);
}

TEST_F(HandleTableTest, CloseTaskWithoutCloseRoutineOnlyEmptiesTheTable) {
  HandleTable table;
  AddFor(table, kTaskA, 0x00A1);
  AddFor(table, kTaskB, 0x00B1);
  SetCurrentTask(kTaskA);
  EXPECT_EQ(table.close_task(nullptr), 1);
  EXPECT_EQ(table.count(), 0);
  EXPECT_TRUE(g_released.empty());
}

TEST_F(HandleTableTest, WepEmptiesTheLibraryTableOfEveryTask) {
  SetCurrentTask(kTaskB);
  ASSERT_EQ(handle_table_add(0x00B1), 0);
  SetCurrentTask(kTaskA);
  ASSERT_EQ(handle_table_add(0x00A1), 0);
  ASSERT_EQ(handle_table_contains(0x00A1), 1);

  EXPECT_EQ(WEP(0), 1);
  FrameLock lock;
  EXPECT_EQ(library_handle_table().count(), 0);
}

}  // namespace
}  // namespace recmgr::exports
