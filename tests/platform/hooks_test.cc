// Tests of the fault hooks: which call an armed hook fails (nth, once or
// from then on, over a set of kinds), the DOS error it sets, the counters
// and the reset. Global allocations and locks serve as the hooked calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "include/ordxhost.h"
#include "platform/dos.h"
#include "platform/test_hooks.h"

namespace {

// The hooks and counters are global, so they are reset before and after each test. TearDown then
// frees every block the test allocated, expecting GlobalFree to return 0 for each.
class Hooks : public ::testing::Test {
 protected:
  void SetUp() override { OrdxHookReset(); }
  void TearDown() override {
    OrdxHookReset();
    for (uint16_t h : blocks_) EXPECT_EQ(GlobalFree(h), 0);
  }

  // One hooked allocation; true when it succeeded. Records the error of a
  // failure in `last_error_`.
  bool alloc() {
    // The error is cleared first, so a passing call leaves last_error_ at 0, as the tests check.
    DosSetExtendedError(0);
    const uint16_t h = GlobalAlloc(GMEM_MOVEABLE, 8);
    last_error_ = DosExtendedError();
    if (h == 0) return false;
    // Only handles of successful allocations are kept, so TearDown frees real blocks only.
    blocks_.push_back(h);
    return true;
  }

  // Runs `n` allocations and returns which of them succeeded.
  std::vector<bool> allocs(int n) {
    std::vector<bool> ok;
    for (int i = 0; i < n; ++i) ok.push_back(alloc());
    return ok;
  }

  std::vector<uint16_t> blocks_;
  uint16_t last_error_ = 0;
};

using Pattern = std::vector<bool>;

TEST_F(Hooks, ArmedHookFailsExactlyTheNthCall) {
  // `nth` counts hooked calls made after arming. With `persistent` 1, that call and every later
  // one fail; with 0, only that call fails. An nth of 5 over four calls fails none.
  struct Case {
    uint32_t nth;
    int persistent;
    Pattern expected;
    const char* note;
  } const cases[] = {
      {1, 0, {false, true, true, true}, "the next call, once"},
      {3, 0, {true, true, false, true}, "the third call, once"},
      {2, 1, {true, false, false, false}, "from the second call on"},
      {5, 0, {true, true, true, true}, "beyond the calls made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Each case resets first, so counters start at zero and a persistent hook from the case before
    // is gone.
    OrdxHookReset();
    OrdxHookFail(ORDX_OP_GLOBAL_ALLOC, c.nth, c.persistent, 39);
    EXPECT_EQ(allocs(4), c.expected);
    uint32_t failed = 0;
    // The expected failures are counted from the pattern; for example, {true, false, false, false}
    // gives 3.
    for (bool ok : c.expected) failed += ok ? 0 : 1;
    EXPECT_EQ(OrdxHookInjected(ORDX_OP_GLOBAL_ALLOC), failed);
    // The call counter includes the injected failures, so four calls always count 4.
    EXPECT_EQ(OrdxHookCalls(ORDX_OP_GLOBAL_ALLOC), 4u) << "failures count";
  }
}

TEST_F(Hooks, FailedCallReportsTheChosenDosError) {
  for (uint16_t error : {uint16_t{8}, uint16_t{32}, uint16_t{39}}) {
    SCOPED_TRACE(error);
    // Each arming fails only the next call, so the second alloc in the loop passes and the next
    // iteration can arm again.
    OrdxHookFail(ORDX_OP_GLOBAL_ALLOC, 1, 0, error);
    EXPECT_FALSE(alloc());
    EXPECT_EQ(last_error_, error);
    EXPECT_TRUE(alloc());
    EXPECT_EQ(last_error_, 0) << "a passing call sets no error";
  }
}

TEST_F(Hooks, OnlyTheArmedKindsAreFailedAndCounted) {
  // A persistent hook on locks only: allocations pass and are counted but never failed, and an
  // unused kind such as LREAD counts nothing.
  OrdxHookFail(ORDX_OP_GLOBAL_LOCK, 1, 1, 8);
  EXPECT_TRUE(alloc());
  EXPECT_EQ(GlobalLock(blocks_[0]), nullptr);
  EXPECT_EQ(OrdxHookInjected(ORDX_OP_GLOBAL_ALLOC), 0u);
  EXPECT_EQ(OrdxHookInjected(ORDX_OP_GLOBAL_LOCK), 1u);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_GLOBAL_ALLOC), 1u);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_GLOBAL_LOCK), 1u);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LREAD), 0u);
}

TEST_F(Hooks, MaskCountsCallsOfEveryKindInIt) {
  // A mask counts calls of every kind in it as one sequence. The first alloc is call 1, the lock
  // is call 2, and the second alloc, as call 3, fails.
  OrdxHookFailMask(
      ORDX_OP_BIT(ORDX_OP_GLOBAL_ALLOC) | ORDX_OP_BIT(ORDX_OP_GLOBAL_LOCK), 3,
      0, 8);
  ASSERT_TRUE(alloc());                                    // call 1
  EXPECT_NE(GlobalLock(blocks_[0]), nullptr);              // call 2
  GlobalUnlock(blocks_[0]);                                // not hooked
  // GlobalReAlloc to 9 bytes keeps the same handle; it is outside the mask, so it neither counts
  // nor fails.
  EXPECT_EQ(GlobalReAlloc(blocks_[0], 9, 0), blocks_[0]);  // not in the mask
  EXPECT_FALSE(alloc());                                   // call 3
  // The hook is once-only, so a lock after the third call passes.
  EXPECT_NE(GlobalLock(blocks_[0]), nullptr) << "once only";
  GlobalUnlock(blocks_[0]);
}

TEST_F(Hooks, ArmingReplacesTheEarlierHook) {
  OrdxHookFail(ORDX_OP_GLOBAL_ALLOC, 1, 1, 8);
  // The second arming replaces the persistent one, so only the second call fails and the third
  // passes. last_error_ is 0 because the final call passed.
  OrdxHookFail(ORDX_OP_GLOBAL_ALLOC, 2, 0, 39);
  EXPECT_EQ(allocs(3), (Pattern{true, false, true}));
  EXPECT_EQ(last_error_, 0);
  // Arming a hook on another kind also removes the allocation hook, so one armed hook at a time is
  // kept.
  OrdxHookFail(ORDX_OP_GLOBAL_LOCK, 1, 1, 8);
  EXPECT_EQ(allocs(2), (Pattern{true, true})) << "the alloc hook is gone";
}

TEST_F(Hooks, ResetDisarmsAndZeroesCounters) {
  OrdxHookFail(ORDX_OP_GLOBAL_ALLOC, 1, 1, 8);
  EXPECT_FALSE(alloc());
  // Reset disarms the persistent hook and zeroes the counters, and counting resumes from zero
  // afterwards.
  OrdxHookReset();
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_GLOBAL_ALLOC), 0u);
  EXPECT_EQ(OrdxHookInjected(ORDX_OP_GLOBAL_ALLOC), 0u);
  EXPECT_EQ(allocs(3), (Pattern{true, true, true}));
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_GLOBAL_ALLOC), 3u);
}

TEST_F(Hooks, NthZeroOrUnknownKindArmsNothing) {
  // An nth of 0 arms nothing. ORDX_OP_COUNT is neither armed nor counted.
  OrdxHookFail(ORDX_OP_GLOBAL_ALLOC, 0, 1, 8);
  EXPECT_EQ(allocs(2), (Pattern{true, true}));
  OrdxHookFail(ORDX_OP_COUNT, 1, 1, 8);
  EXPECT_EQ(allocs(2), (Pattern{true, true}));
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COUNT), 0u);
  EXPECT_EQ(OrdxHookInjected(ORDX_OP_COUNT), 0u);
}

TEST_F(Hooks, ErrorIsSetOnTheFailingThreadOnly) {
  DosSetExtendedError(0);
  OrdxHookFail(ORDX_OP_GLOBAL_ALLOC, 1, 0, 39);
  // The handle starts at 1, so a 0 afterwards shows the worker's allocation failed.
  uint16_t handle = 1;
  uint16_t error = 0;
  // The armed hook fails the call on the worker thread, but the error it sets is visible only
  // there. The main thread still reads the 0 it set.
  std::thread worker([&] {
    handle = GlobalAlloc(GMEM_MOVEABLE, 8);
    error = DosExtendedError();
  });
  worker.join();
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(error, 39);
  EXPECT_EQ(DosExtendedError(), 0);
}

}  // namespace
