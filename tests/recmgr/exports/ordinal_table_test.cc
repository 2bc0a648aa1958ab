// Tests of the record manager's export table by ordinal.
#include "recmgr/exports/ordinal_table.h"

#include <gtest/gtest.h>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "recmgr/codes/open_diagnostic.h"
#include "recmgr/exports/frame_lock.h"
#include "recmgr/exports/handle_table.h"
#include "recmgr/exports/library_entry.h"
#include "recmgr/files/file_probes.h"

namespace recmgr::exports {
namespace {

// Each test starts and ends with cleared shared state: host hooks, the current task, any pending
// open diagnostic and the library handle table. Because of this, no test sees another's entries.
class OrdinalTableTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  static void Reset() {
    OrdxHookReset();
    SetCurrentTask(0);
    (void)codes::take_open_diagnostic();
    FrameLock lock;
    // The table is replaced while a FrameLock is in scope.
    library_handle_table() = HandleTable{};
  }
};

template <typename Function>
void* address_of(Function* function) {
  return reinterpret_cast<void*>(function);
}

TEST_F(OrdinalTableTest, FunctionsOfTheLibraryAreAtTheirOrdinals) {
  EXPECT_EQ(ordinal_function(ORDXMGR_ORD_WEP), address_of(&WEP));
  EXPECT_EQ(ordinal_function(ORDXMGR_ORD_ODXRETURNCODE),
            address_of(&ODXRETURNCODE));
  EXPECT_EQ(ordinal_function(ORDXMGR_ORD_ODXBREAK), address_of(&ODXBREAK));
  EXPECT_EQ(ordinal_function(ORDXMGR_ORD_ODXEXTENDEDERROR),
            address_of(&ODXEXTENDEDERROR));
  EXPECT_EQ(ordinal_function(ORDXMGR_ORD_REGION_LOCK),
            address_of(&files::region_lock));
  EXPECT_EQ(ordinal_function(ORDXMGR_ORD_ODXCREATEEX),
            address_of(&ODXCREATEEX));
  EXPECT_EQ(ordinal_function(ORDXMGR_ORD_ODXCOMPACT), address_of(&ODXCOMPACT));
}

TEST_F(OrdinalTableTest, OrdinalsThatNameNothingGiveNull) {
  // Negative and zero ordinals, the gaps 32, 33 and 36, and 40 and 1000 past the last ordinal.
  for (int ordinal : {-1, 0, 32, 33, 36, 40, 1000}) {
    SCOPED_TRACE(ordinal);
    EXPECT_EQ(ordinal_function(ordinal), nullptr);
  }
}

TEST_F(OrdinalTableTest, HandleTableFunctionsWorkThroughTheirOrdinals) {
  auto add = reinterpret_cast<OrdxHandleTableFn>(
      ordinal_function(ORDXMGR_ORD_HANDLE_TABLE_ADD));
  auto remove = reinterpret_cast<OrdxHandleTableFn>(
      ordinal_function(ORDXMGR_ORD_HANDLE_TABLE_REMOVE));
  auto contains = reinterpret_cast<OrdxHandleTableFn>(
      ordinal_function(ORDXMGR_ORD_HANDLE_TABLE_CONTAINS));
  ASSERT_NE(add, nullptr);
  ASSERT_NE(remove, nullptr);
  ASSERT_NE(contains, nullptr);

  // Entries belong to the current task. Task 0101 adds 42h (add gives 0) and sees it (contains
  // gives 1). Task 0202 neither sees it nor can remove it (remove gives 1). Back under 0101,
  // remove gives 0 and the entry is gone.
  SetCurrentTask(0x0101);
  EXPECT_EQ(add(0x0042), 0);
  EXPECT_EQ(contains(0x0042), 1);
  SetCurrentTask(0x0202);
  EXPECT_EQ(contains(0x0042), 0);
  EXPECT_EQ(remove(0x0042), 1);
  SetCurrentTask(0x0101);
  EXPECT_EQ(remove(0x0042), 0);
  EXPECT_EQ(contains(0x0042), 0);
}

TEST_F(OrdinalTableTest, OpenDiagnosticWorksThroughItsOrdinal) {
  auto diagnostic = reinterpret_cast<OrdxOpenDiagnosticFn>(
      ordinal_function(ORDXMGR_ORD_OPEN_DIAGNOSTIC));
  ASSERT_NE(diagnostic, nullptr);
  // A first argument of 1 stores 9002 and returns it. A first argument of 0 returns the stored
  // value and leaves it in place, so take_open_diagnostic still finds 9002.
  EXPECT_EQ(diagnostic(1, 9002), 9002);
  EXPECT_EQ(diagnostic(0, 1), 9002);
  EXPECT_EQ(codes::take_open_diagnostic(), 9002);
}

// Ordinal 31 is offered exactly when the library has a close to run.
TEST_F(OrdinalTableTest, CloseTaskDatasetsIsOfferedOnlyWithAClose) {
  void* const close = ordinal_function(ORDXMGR_ORD_CLOSE_TASK_DATASETS);
  if (library_release_routine() == nullptr) {
    EXPECT_EQ(close, nullptr);
  } else {
    // With a release routine present, ordinal 31 must lead to close_task_datasets itself.
    EXPECT_EQ(close, address_of(&close_task_datasets));
  }
}

}  // namespace
}  // namespace recmgr::exports
