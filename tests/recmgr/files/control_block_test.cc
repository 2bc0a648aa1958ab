// tests/recmgr/files/control_block_test.cc - making, recognising and
// freeing dataset control blocks in global memory.
#include "recmgr/files/control_block.h"

#include <gtest/gtest.h>

#include <cstring>

#include "include/ordxhost.h"
#include "platform/test_hooks.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/format/byte_order.h"
#include "tests/support/scratch_fixture.h"

namespace recmgr::files {
namespace {

// live_at_setup() from ScratchTest is the block count the failure test checks against.
class ControlBlockTest : public ordx_test::ScratchTest {
 protected:
  // True when the block of `handle` has no lock left on it.
  static bool unlocked(uint16_t handle) {
    // The helper's own lock raises the count by one, and its unlock lowers it again. An unlock
    // result of 0 therefore means no lock was held before the call.
    if (GlobalLock(handle) == nullptr) return false;
    return GlobalUnlock(handle) == 0;
  }
};

TEST_F(ControlBlockTest, NewBlockIsZeroFilledAndKnowsItsHandle) {
  uint16_t handle = 0;
  ASSERT_EQ(make_control_block(handle), 0);
  ASSERT_NE(handle, 0);
  EXPECT_TRUE(unlocked(handle)) << "made blocks are left unlocked";
  EXPECT_GE(GlobalSize(handle), sizeof(ControlBlock));

  ControlBlock* block = nullptr;
  ASSERT_EQ(lock_control_block(handle, block), BlockLock::kLocked);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->selfHandle, handle);
  uint16_t first_word = 0;
  // A separate lock reads offset 0 directly, showing the handle is the block's first word and not
  // just a field somewhere else.
  std::memcpy(&first_word, GlobalLock(handle), sizeof first_word);
  GlobalUnlock(handle);
  EXPECT_EQ(first_word, handle) << "the block's first word";
  EXPECT_EQ(block->dataPath[0], '\0');
  EXPECT_EQ(block->pageBuffer, nullptr);
  EXPECT_EQ(block->savedDosError, 0);
  EXPECT_EQ(format::load_u32(block->header, format::kRecordCountOffset), 0u);

  // What is stored stays for the next lock.
  std::strcpy(block->dataPath, "/x/cust.OXD");
  // store_u16 reports whether the offset fits inside the header.
  ASSERT_TRUE(format::store_u16(block->header, format::kPageSizeOffset, 2048));
  unlock_control_block(handle);
  EXPECT_TRUE(unlocked(handle));
  ASSERT_EQ(lock_control_block(handle, block), BlockLock::kLocked);
  EXPECT_STREQ(block->dataPath, "/x/cust.OXD");
  EXPECT_EQ(format::load_u16(block->header, format::kPageSizeOffset), 2048);
  unlock_control_block(handle);

  EXPECT_EQ(free_control_block(handle), 0);
  EXPECT_EQ(GlobalSize(handle), 0u) << "freed";
}

TEST_F(ControlBlockTest, ForeignBlocksAreRecognisedAndLeftUnlocked) {
  struct Case {
    uint32_t size;
    bool stamp_handle;
    const char* note;
  };
  // Each case fails a different part of the check: a handle word that is absent, a block that is
  // too small, or a block that is tinier still.
  const Case cases[] = {
      {sizeof(ControlBlock), false, "first word 0, not its handle"},
      {2, true, "first word is its handle, but too small"},
      {1, false, "one byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const uint16_t handle = GlobalAlloc(GHND, c.size);
    ASSERT_NE(handle, 0);
    if (c.stamp_handle) {
      std::memcpy(GlobalLock(handle), &handle, sizeof handle);
      GlobalUnlock(handle);
    }
    // Starting from a pointer that is not null shows that a foreign block clears the output.
    uint32_t not_a_block = 0;  // a pointer that is not null, to be cleared
    ControlBlock* block = reinterpret_cast<ControlBlock*>(&not_a_block);
    EXPECT_EQ(lock_control_block(handle, block), BlockLock::kForeign);
    EXPECT_EQ(block, nullptr);
    EXPECT_TRUE(unlocked(handle));
    // A foreign block is refused and stays allocated, so the test frees it itself.
    EXPECT_EQ(free_control_block(handle), kOrdBadDatasetNumber);
    EXPECT_NE(GlobalSize(handle), 0u) << "not freed";
    GlobalFree(handle);
  }
}

TEST_F(ControlBlockTest, ForeignWhenFirstWordNamesAnotherBlock) {
  uint16_t first = 0;
  uint16_t second = 0;
  ASSERT_EQ(make_control_block(first), 0);
  ASSERT_EQ(make_control_block(second), 0);
  // Copy the first block over the second: its first word names the first.
  std::memcpy(GlobalLock(second), GlobalLock(first), sizeof(ControlBlock));
  GlobalUnlock(first);
  GlobalUnlock(second);
  ControlBlock* block = nullptr;
  EXPECT_EQ(lock_control_block(second, block), BlockLock::kForeign);
  EXPECT_EQ(lock_control_block(first, block), BlockLock::kLocked);
  unlock_control_block(first);
  EXPECT_EQ(free_control_block(first), 0);
  // The copy still names the first, now freed, block, so it stays foreign and must be freed
  // directly.
  EXPECT_EQ(free_control_block(second), kOrdBadDatasetNumber);
  GlobalFree(second);
}

TEST_F(ControlBlockTest, UnknownAndFreedHandlesCannotBeLocked) {
  ControlBlock* block = nullptr;
  // Handle 0 and a freed handle both report kNotLockable and leave block null. A second free is
  // refused.
  EXPECT_EQ(lock_control_block(0, block), BlockLock::kNotLockable);
  uint16_t handle = 0;
  ASSERT_EQ(make_control_block(handle), 0);
  ASSERT_EQ(free_control_block(handle), 0);
  EXPECT_EQ(lock_control_block(handle, block), BlockLock::kNotLockable);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(free_control_block(handle), kOrdBadDatasetNumber);
}

TEST_F(ControlBlockTest, FailedAllocationOrLockGives12AndLeavesNothing) {
  for (const OrdxHookOp op : {ORDX_OP_GLOBAL_ALLOC, ORDX_OP_GLOBAL_LOCK}) {
    SCOPED_TRACE(op);
    OrdxHookFail(op, 1, 0, 8);
    // The handle starts nonzero so the test shows that failure zeroes it.
    uint16_t handle = 0xBEEF;
    EXPECT_EQ(make_control_block(handle), kOrdOutOfMemory);
    EXPECT_EQ(handle, 0);
    // After a failed lock the allocated block must also be gone, so the live count is back at its
    // setup value.
    EXPECT_EQ(OrdxLiveBlocks(), live_at_setup().blocks);
    OrdxHookReset();
  }
}

}  // namespace
}  // namespace recmgr::files
