// Tests of ODXRETURNCODE, ODXEXTENDEDERROR, ODXBREAK and the open
// diagnostic.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "recmgr/codes/open_diagnostic.h"
#include "recmgr/exports/frame_lock.h"
#include "recmgr/exports/handle_table.h"
#include "recmgr/files/control_block.h"

namespace recmgr::exports {
namespace {

// Task ids set on the thread with SetCurrentTask, so handle ownership by task can be told apart.
constexpr uint16_t kTaskA = 0x1A1A;
constexpr uint16_t kTaskB = 0x2B2B;

// The fixture clears hooks, the current task, any pending open diagnostic and the library handle
// table, both before and after each test, so no state carries between tests.
class ErrorExportsTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  static void Reset() {
    OrdxHookReset();
    SetCurrentTask(0);
    (void)codes::take_open_diagnostic();
    // The table is replaced under the frame lock, the same lock exports hold while they use it.
    FrameLock lock;
    library_handle_table() = HandleTable{};
  }

  // The text of a string an export returned; frees it.
  static std::string Take(HSTR s) {
    // The text is built from the data pointer and an explicit length, not from a terminator.
    std::string text(HostStrData(s), HostStrLen(s));
    HostStrFree(s);
    return text;
  }
};

TEST_F(ErrorExportsTest, ReturnCodeNamesTheNamedCodes) {
  // The names are indexed by code, 0 through 18.
  static const char* const kNames[] = {
      "ORD_OK",
      "ORD_NOT_FOUND",
      "ORD_UPDATE_VIOLATION",
      "ORD_ACCESS_DENIED",
      "ORD_BAD_DATASET_NUMBER",
      "ORD_BAD_FORMAT",
      "ORD_INVALID_KEY",
      "ORD_BAD_PARAMETER_VALUE",
      "ORD_BAD_FILE",
      "ORD_ALREADY_EXISTS",
      "ORD_NO_ROOM",
      "ORD_DISK_FULL",
      "ORD_OUT_OF_MEMORY",
      "ORD_DOS_ERROR",
      "ORD_DISK_ERROR",
      "ORD_DATA_VALIDITY_CHECK",
      "ORD_INVALID_SECONDARY_KEY",
      "ORD_SEQUENCE_ERROR",
      "ORD_OUT_OF_FILE_HANDLES",
  };
  // The count is taken before the loop, so the test shows that `Take` freed every string
  // ODXRETURNCODE made.
  const uint32_t live_before = OrdxLiveStrings();
  for (int16_t code = 0; code <= 18; ++code) {
    SCOPED_TRACE(code);
    const HSTR s = ODXRETURNCODE(&code);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(Take(s), kNames[code]);
  }
  EXPECT_EQ(OrdxLiveStrings(), live_before);
}

TEST_F(ErrorExportsTest, ReturnCodeNamesOtherCodesWithTheirNumber) {
  struct Case {
    int16_t code;
    const char* expected;
  };
  // Codes outside 0 to 18, including negatives and both int16 limits, get the generic name
  // followed by their decimal value.
  static const Case kCases[] = {
      {19, "ORD_OTHER_ERROR (19)"},
      {3030, "ORD_OTHER_ERROR (3030)"},
      {-1, "ORD_OTHER_ERROR (-1)"},
      {101, "ORD_OTHER_ERROR (101)"},
      {INT16_MIN, "ORD_OTHER_ERROR (-32768)"},
      {INT16_MAX, "ORD_OTHER_ERROR (32767)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    const HSTR s = ODXRETURNCODE(&c.code);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(Take(s), c.expected);
  }
}

// A null pointer gives handle 0. A failed string creation also gives 0, and neither case leaves a
// string allocated.
TEST_F(ErrorExportsTest, ReturnCodeGivesNoStringForNullOrWhenHostFails) {
  const uint32_t live_before = OrdxLiveStrings();
  EXPECT_EQ(ODXRETURNCODE(nullptr), 0u);
  const int16_t code = 1;
  OrdxHookFail(ORDX_OP_STR_CREATE, 1, 0, 8);
  EXPECT_EQ(ODXRETURNCODE(&code), 0u);
  EXPECT_EQ(OrdxHookInjected(ORDX_OP_STR_CREATE), 1u);
  EXPECT_EQ(OrdxLiveStrings(), live_before);
}

// Holding FrameLock on the test thread stands for an export in progress. ODXBREAK must answer 0
// within 30 seconds without waiting for the lock. ODXRETURNCODE on another thread must still be
// blocked after 50 ms, and it finishes only when the scope releases the lock.
TEST_F(ErrorExportsTest, BreakReturnsZeroWhileAnotherCallHoldsTheLibrary) {
  std::future<int16_t> other_call;
  std::future<int16_t> brk;
  {
    FrameLock held;  // as if an export were running on this thread
    other_call = std::async(std::launch::async, [] {
      const int16_t code = 3;
      HSTR s = ODXRETURNCODE(&code);
      HostStrFree(s);
      // The result is 1 when the export returned a string.
      return static_cast<int16_t>(s != 0);
    });
    brk = std::async(std::launch::async, [] { return ODXBREAK(); });
    ASSERT_EQ(brk.wait_for(std::chrono::seconds(30)),
              std::future_status::ready);
    EXPECT_EQ(brk.get(), 0);
    // An export that takes the lock waits for it.
    EXPECT_EQ(other_call.wait_for(std::chrono::milliseconds(50)),
              std::future_status::timeout);
  }
  EXPECT_EQ(other_call.get(), 1);
}

TEST_F(ErrorExportsTest, ExtendedErrorWithHandleZeroTakesTheOpenDiagnostic) {
  // A nonzero first argument stores the value and returns it, while 0 only returns what is stored.
  EXPECT_EQ(codes::open_diagnostic(1, 1002), 1002);
  EXPECT_EQ(codes::open_diagnostic(0, 55), 1002);  // set flag 0 stores nothing

  // Dataset handle 0 reads the open diagnostic and clears it, so the second call reports 0.
  const int16_t zero = 0;
  int16_t word = -7;
  EXPECT_EQ(ODXEXTENDEDERROR(&zero, &word), ORD_OK);
  EXPECT_EQ(word, 1002);
  EXPECT_EQ(ODXEXTENDEDERROR(&zero, &word), ORD_OK);
  EXPECT_EQ(word, 0);

  codes::set_open_diagnostic(101);
  EXPECT_EQ(ODXEXTENDEDERROR(&zero, &word), ORD_OK);
  EXPECT_EQ(word, 101);
  // Reading 0 here shows that the take cleared the value set just before.
  EXPECT_EQ(codes::open_diagnostic(0, 0), 0);
}

// A handle is reported only for the task that added it. A value never added is refused, and so is
// an entry whose block was freed. On every refusal the output word keeps 77.
TEST_F(ErrorExportsTest, ExtendedErrorRefusesHandlesNotOpenForTheTask) {
  uint16_t block = 0;
  ASSERT_EQ(files::make_control_block(block), 0);
  SetCurrentTask(kTaskA);
  ASSERT_EQ(handle_table_add(block), 0);
  const int16_t dataset = static_cast<int16_t>(block);
  int16_t word = 77;

  SetCurrentTask(kTaskB);  // another task's handle
  EXPECT_EQ(ODXEXTENDEDERROR(&dataset, &word), ORD_BAD_DATASET_NUMBER);
  EXPECT_EQ(word, 77);

  const int16_t unknown = static_cast<int16_t>(block + 2);
  SetCurrentTask(kTaskA);
  EXPECT_EQ(ODXEXTENDEDERROR(&unknown, &word), ORD_BAD_DATASET_NUMBER);
  EXPECT_EQ(word, 77);

  // In the table, but its block is gone.
  ASSERT_EQ(files::free_control_block(block), 0);
  EXPECT_EQ(ODXEXTENDEDERROR(&dataset, &word), ORD_BAD_DATASET_NUMBER);
  EXPECT_EQ(word, 77);
}

// A plain 64-byte allocation placed in the table is still refused, because it is not a control
// block.
TEST_F(ErrorExportsTest, ExtendedErrorRefusesABlockThatIsNoControlBlock) {
  const uint16_t block = GlobalAlloc(GHND, 64);
  ASSERT_NE(block, 0);
  ASSERT_EQ(handle_table_add(block), 0);
  const int16_t dataset = static_cast<int16_t>(block);
  int16_t word = 77;
  EXPECT_EQ(ODXEXTENDEDERROR(&dataset, &word), ORD_BAD_DATASET_NUMBER);
  EXPECT_EQ(word, 77);
  EXPECT_EQ(GlobalFree(block), 0);
}

// The saved word is set directly in the locked control block. It is reported once, and the report
// resets it to 0.
TEST_F(ErrorExportsTest, ExtendedErrorTakesTheDatasetsSavedWord) {
  uint16_t block = 0;
  ASSERT_EQ(files::make_control_block(block), 0);
  ASSERT_EQ(handle_table_add(block), 0);
  const int16_t dataset = static_cast<int16_t>(block);
  int16_t word = 77;

  // Only a put stores into the saved word: a fresh block reports 0.
  EXPECT_EQ(ODXEXTENDEDERROR(&dataset, &word), ORD_OK);
  EXPECT_EQ(word, 0);

  files::ControlBlock* cb = nullptr;
  ASSERT_EQ(files::lock_control_block(block, cb), files::BlockLock::kLocked);
  cb->savedDosError = 33;
  files::unlock_control_block(block);
  EXPECT_EQ(ODXEXTENDEDERROR(&dataset, &word), ORD_OK);
  EXPECT_EQ(word, 33);
  EXPECT_EQ(ODXEXTENDEDERROR(&dataset, &word), ORD_OK);
  EXPECT_EQ(word, 0);  // reset by the first report
  // The block is left unlocked, as every export leaves it.
  EXPECT_EQ(GlobalUnlock(block), 0);
  EXPECT_EQ(files::free_control_block(block), 0);
}

// Null arguments are checked before the diagnostic is taken, so the value 101 is still pending
// afterwards.
TEST_F(ErrorExportsTest, ExtendedErrorRefusesNullArgumentsFirst) {
  codes::set_open_diagnostic(101);
  const int16_t zero = 0;
  int16_t word = 5;
  EXPECT_EQ(ODXEXTENDEDERROR(nullptr, &word), ORD_BAD_PARAMETER_VALUE);
  EXPECT_EQ(word, 5);
  EXPECT_EQ(ODXEXTENDEDERROR(&zero, nullptr), ORD_BAD_PARAMETER_VALUE);
  EXPECT_EQ(codes::open_diagnostic(0, 0), 101);  // not taken
}

}  // namespace
}  // namespace recmgr::exports
