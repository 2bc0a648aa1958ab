// Tests of the platform's global memory: handles, lock counts, resize,
// zero-init, GlobalHandle, refusal of unknown handles and handle reuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "include/ordxhost.h"
#include "platform/dos.h"
#include "platform/test_hooks.h"
#include "tests/support/scratch_fixture.h"

namespace {

class GlobalMemory : public ordx_test::ScratchTest {
 protected:
  // Allocates a moveable block and fills it with 0, 1, 2, ...
  static uint16_t make_counting_block(uint32_t size) {
    // Byte i is set to i mod 256, so byte 300 holds 44. If the allocation fails, GlobalLock(0)
    // yields null, the loop writes nothing, and 0 is returned for the caller to assert on.
    const uint16_t h = GlobalAlloc(GMEM_MOVEABLE, size);
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    for (uint32_t i = 0; p != nullptr && i < size; ++i) {
      p[i] = static_cast<uint8_t>(i);
    }
    // Brings the lock count back to zero, so tests that count unlocks start from a block nobody
    // holds.
    GlobalUnlock(h);
    return h;
  }

  // True only if the block can be locked and its first `count` bytes still read i mod 256. The
  // unlock runs even when the lock failed.
  static bool holds_counting_bytes(uint16_t h, uint32_t count) {
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    bool ok = p != nullptr;
    for (uint32_t i = 0; ok && i < count; ++i) {
      ok = p[i] == static_cast<uint8_t>(i);
    }
    GlobalUnlock(h);
    return ok;
  }
};

TEST_F(GlobalMemory, AllocGivesLiveNonZeroHandleOfRequestedSize) {
  const uint16_t h = GlobalAlloc(GMEM_MOVEABLE, 300);
  ASSERT_NE(h, 0);
  EXPECT_EQ(GlobalSize(h), 300u);
  // The new block is exactly one more than the blocks live when the fixture set up.
  EXPECT_EQ(OrdxLiveBlocks(), live_at_setup().blocks + 1);
  EXPECT_EQ(GlobalFree(h), 0);
  // GlobalFree returns 0 on success, and a freed handle then reports size 0.
  EXPECT_EQ(GlobalSize(h), 0u);
}

TEST_F(GlobalMemory, ZeroInitClearsEveryByte) {
  const uint16_t h = GlobalAlloc(GHND, 4096);
  ASSERT_NE(h, 0);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(p[i], 0) << "byte " << i;
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), 0);
}

TEST_F(GlobalMemory, LockCountsNestAndNeverGoBelowZero) {
  const uint16_t h = GlobalAlloc(GMEM_MOVEABLE, 16);
  void* first = GlobalLock(h);
  ASSERT_NE(first, nullptr);
  // A second lock gives the same address, and GlobalUnlock returns the count still held.
  EXPECT_EQ(GlobalLock(h), first);
  EXPECT_NE(GlobalUnlock(h), 0) << "still locked once";
  EXPECT_EQ(GlobalUnlock(h), 0) << "now unlocked";
  // Unlocking a block that is already unlocked leaves the count at 0, so the single lock below is
  // undone by a single unlock.
  EXPECT_EQ(GlobalUnlock(h), 0) << "count stays at 0";
  EXPECT_NE(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalUnlock(h), 0) << "one lock after the extra unlock";
  EXPECT_EQ(GlobalFree(h), 0);
}

TEST_F(GlobalMemory, FreeReleasesLockedBlock) {
  const uint16_t h = GlobalAlloc(GMEM_MOVEABLE, 16);
  ASSERT_NE(GlobalLock(h), nullptr);
  // Freeing succeeds while a lock is still held, and the handle is dead at once.
  EXPECT_EQ(GlobalFree(h), 0);
  EXPECT_EQ(GlobalLock(h), nullptr);
}

TEST_F(GlobalMemory, ReAllocKeepsContentsAndHandle) {
  struct Case {
    uint32_t from, to;
    const char* note;
  } const cases[] = {
      {100, 5000, "grow"},
      {5000, 100, "shrink"},
      {100, 100, "same size"},
      {1, 2, "grow by one byte"},
  };
  // Each case uses a fresh block and checks the first min(from, to) bytes. Shrinking 5000 to 100
  // checks 100 bytes; growing 100 to 5000 checks the original 100.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const uint16_t h = make_counting_block(c.from);
    ASSERT_NE(h, 0);
    EXPECT_EQ(GlobalReAlloc(h, c.to, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalSize(h), c.to);
    EXPECT_TRUE(holds_counting_bytes(h, c.from < c.to ? c.from : c.to));
    EXPECT_EQ(GlobalFree(h), 0);
  }
}

TEST_F(GlobalMemory, ReAllocWithZeroInitClearsOnlyTheGrowth) {
  const uint16_t h = make_counting_block(10);
  // With GMEM_ZEROINIT only the new bytes 10..999 read zero, while bytes 0..9 keep 0..9.
  ASSERT_EQ(GlobalReAlloc(h, 1000, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_TRUE(holds_counting_bytes(h, 10));
  const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (uint32_t i = 10; i < 1000; ++i) ASSERT_EQ(p[i], 0) << "byte " << i;
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), 0);
}

TEST_F(GlobalMemory, ReAllocKeepsLockCountAndMovesAddressTable) {
  const uint16_t h = make_counting_block(64);
  ASSERT_NE(GlobalLock(h), nullptr);
  ASSERT_NE(GlobalLock(h), nullptr);
  // Two locks are held across the resize, and the handle stays the same.
  ASSERT_EQ(GlobalReAlloc(h, 4096, GMEM_MOVEABLE), h);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));  // third lock
  ASSERT_NE(p, nullptr);
  // The last byte of the new 4096-byte extent maps back to h, so address lookups follow the
  // resized memory.
  EXPECT_EQ(GlobalHandle(p + 4095), h) << "the new extent is known";
  // Three locks are held in all (two before the resize, one after), so the unlocks return nonzero,
  // nonzero, then 0.
  EXPECT_NE(GlobalUnlock(h), 0);
  EXPECT_NE(GlobalUnlock(h), 0);
  EXPECT_EQ(GlobalUnlock(h), 0) << "two locks from before the resize";
  EXPECT_EQ(GlobalFree(h), 0);
}

TEST_F(GlobalMemory, GlobalHandleFindsBlockFromAnyInteriorByte) {
  const uint16_t a = GlobalAlloc(GMEM_MOVEABLE, 100);
  const uint16_t b = GlobalAlloc(GMEM_MOVEABLE, 1);
  auto* pa = static_cast<uint8_t*>(GlobalLock(a));
  auto* pb = static_cast<uint8_t*>(GlobalLock(b));
  ASSERT_NE(pa, nullptr);
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(GlobalHandle(pa), a);
  EXPECT_EQ(GlobalHandle(pa + 50), a);
  EXPECT_EQ(GlobalHandle(pa + 99), a);
  // One past the end may belong to b or to nothing; the test only requires that it is not a.
  EXPECT_NE(GlobalHandle(pa + 100), a) << "one past the end";
  EXPECT_EQ(GlobalHandle(pb), b);
  int on_stack = 0;
  // Addresses outside every block, including null, map to handle 0.
  EXPECT_EQ(GlobalHandle(&on_stack), 0);
  EXPECT_EQ(GlobalHandle(nullptr), 0);
  EXPECT_EQ(GlobalFree(a), 0);
  EXPECT_EQ(GlobalHandle(pa + 50), 0) << "a freed block holds nothing";
  EXPECT_EQ(GlobalFree(b), 0);
}

TEST_F(GlobalMemory, UnknownHandlesAreRefusedWithError6) {
  const uint16_t freed = GlobalAlloc(GMEM_MOVEABLE, 8);
  ASSERT_EQ(GlobalFree(freed), 0);
  // Both a freed value and one never handed out are refused. The error is cleared first, so the
  // code seen must come from the call itself.
  for (uint16_t h : {freed, uint16_t{0xFFFF}}) {
    SCOPED_TRACE(h);
    DosSetExtendedError(0);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(DosExtendedError(), DOS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalUnlock(h), 0);
    EXPECT_EQ(GlobalSize(h), 0u);
    DosSetExtendedError(0);
    EXPECT_EQ(GlobalReAlloc(h, 10, GMEM_MOVEABLE), 0);
    EXPECT_EQ(DosExtendedError(), DOS_ERROR_INVALID_HANDLE);
    // A failed GlobalFree returns the handle it was given, not 0.
    EXPECT_EQ(GlobalFree(h), h);
  }
  EXPECT_EQ(GlobalLock(0), nullptr);
  EXPECT_EQ(GlobalSize(0), 0u);
}

TEST_F(GlobalMemory, ZeroByteBlockIsLiveButHasNoAddress) {
  const uint16_t h = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(h, 0);
  EXPECT_EQ(GlobalSize(h), 0u);
  // A zero-byte block is live but has no memory, so a lock gives null and an unlock returns 0.
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalUnlock(h), 0);
  // GHND zeroes the grown bytes, so p[7] reads 0.
  ASSERT_EQ(GlobalReAlloc(h, 8, GHND), h);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[7], 0);
  GlobalUnlock(h);
  ASSERT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), h);
  // After shrinking to 0 bytes, the old address no longer maps to any block.
  EXPECT_EQ(GlobalHandle(p), 0);
  EXPECT_EQ(GlobalFree(h), 0);
}

TEST_F(GlobalMemory, OversizedRequestFailsWithError8AndChangesNothing) {
  DosSetExtendedError(0);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 0xFFFFFFFFu), 0);
  EXPECT_EQ(DosExtendedError(), DOS_ERROR_NOT_ENOUGH_MEMORY);
  // The failed request leaves the live count at the fixture's baseline.
  EXPECT_EQ(OrdxLiveBlocks(), live_at_setup().blocks);

  const uint16_t h = make_counting_block(32);
  DosSetExtendedError(0);
  // A failed resize keeps the old size and bytes.
  EXPECT_EQ(GlobalReAlloc(h, 0xFFFFFFFFu, GMEM_MOVEABLE), 0);
  EXPECT_EQ(DosExtendedError(), DOS_ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(GlobalSize(h), 32u);
  EXPECT_TRUE(holds_counting_bytes(h, 32));
  EXPECT_EQ(GlobalFree(h), 0);
}

TEST_F(GlobalMemory, FreedValueComesBackOnlyAfterAllOthers) {
  const uint16_t kept = GlobalAlloc(GMEM_MOVEABLE, 4);  // live throughout
  const uint16_t first = GlobalAlloc(GMEM_MOVEABLE, 4);
  ASSERT_NE(kept, 0);
  ASSERT_NE(first, 0);
  ASSERT_EQ(GlobalFree(first), 0);
  std::set<uint16_t> seen;
  bool came_back = false;
  // 70000 rounds exceed every uint16_t value. Each round allocates and frees a zero-byte block
  // until the freed `first` is handed out again. If values were reused at once, `seen` would stay
  // nearly empty and the check at the end would fail.
  for (int round = 0; round < 70000 && !came_back; ++round) {
    const uint16_t h = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(h, 0);
    ASSERT_NE(h, kept) << "a live value was handed out";
    came_back = h == first;
    if (!came_back) {
      // A value repeating before `first` returns would mean a cycle shorter than the values
      // counted below.
      ASSERT_TRUE(seen.insert(h).second) << "repeat " << h;
    }
    ASSERT_EQ(GlobalFree(h), 0);
  }
  EXPECT_TRUE(came_back) << "values are handed out in a cycle";
  // Every value but `first`, `kept` and the ones live before the test.
  EXPECT_GE(seen.size() + 2 + live_at_setup().blocks, 0x7FFFu);
  EXPECT_EQ(GlobalFree(kept), 0);
}

TEST_F(GlobalMemory, AllocFailsWithError8WhenEveryValueIsLive) {
  std::vector<uint16_t> handles;
  uint16_t h = 0;
  // The 70000 cap ends the loop if allocation never fails; then h is nonzero and the next check
  // fails instead of the loop running forever.
  while ((h = GlobalAlloc(GMEM_MOVEABLE, 0)) != 0 && handles.size() < 70000) {
    handles.push_back(h);
  }
  EXPECT_EQ(h, 0);
  EXPECT_EQ(DosExtendedError(), DOS_ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(std::set<uint16_t>(handles.begin(), handles.end()).size(),
            handles.size());
  // Freeing every handle restores the baseline for the fixture.
  for (uint16_t each : handles) ASSERT_EQ(GlobalFree(each), 0);
  h = GlobalAlloc(GMEM_MOVEABLE, 0);
  EXPECT_NE(h, 0) << "values come back once freed";
  EXPECT_EQ(GlobalFree(h), 0);
}

TEST_F(GlobalMemory, HookedCallsFailWithoutChangingAnything) {
  // The hooked allocation returns 0 and leaves the live count unchanged.
  OrdxHookFail(ORDX_OP_GLOBAL_ALLOC, 1, 0, DOS_ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(GlobalAlloc(GHND, 10), 0);
  EXPECT_EQ(OrdxLiveBlocks(), live_at_setup().blocks);

  const uint16_t h = make_counting_block(10);
  ASSERT_NE(h, 0);
  OrdxHookFail(ORDX_OP_GLOBAL_REALLOC, 1, 0, DOS_ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(GlobalReAlloc(h, 20, GMEM_MOVEABLE), 0);
  EXPECT_EQ(GlobalSize(h), 10u);
  EXPECT_TRUE(holds_counting_bytes(h, 10));

  // One real lock is held. The hooked lock fails and is not counted, so one unlock returns the
  // count to 0.
  ASSERT_NE(GlobalLock(h), nullptr);
  OrdxHookFail(ORDX_OP_GLOBAL_LOCK, 1, 0, DOS_ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(DosExtendedError(), DOS_ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(GlobalUnlock(h), 0) << "the failed lock was not counted";
  EXPECT_EQ(GlobalFree(h), 0);
}

TEST_F(GlobalMemory, ThreadsGetDistinctBlocks) {
  constexpr int kThreads = 4;
  constexpr int kBlocks = 300;
  std::vector<std::vector<uint16_t>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Thread t fills its blocks with byte value t and writes only made[t], so no vector is written
    // by two threads. After the join, distinct handles whose first and last bytes read t show that
    // no two threads got the same block.
    threads.emplace_back([t, &made] {
      for (int i = 0; i < kBlocks; ++i) {
        const uint16_t h = GlobalAlloc(GMEM_MOVEABLE, 32);
        auto* p = static_cast<uint8_t*>(GlobalLock(h));
        if (p != nullptr) std::memset(p, t, 32);
        GlobalUnlock(h);
        made[t].push_back(h);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<uint16_t> all;
  for (int t = 0; t < kThreads; ++t) {
    for (uint16_t h : made[t]) {
      ASSERT_NE(h, 0);
      EXPECT_TRUE(all.insert(h).second) << "handle " << h << " given twice";
      const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p[0], t);
      EXPECT_EQ(p[31], t);
      GlobalUnlock(h);
      EXPECT_EQ(GlobalFree(h), 0);
    }
  }
}

// Locks and unlocks of one block from several threads, while others make
// and free blocks (and the table grows), lose no count.
TEST_F(GlobalMemory, LockCountsStayExactAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kLocks = 5000;
  const uint16_t shared = make_counting_block(64);
  ASSERT_NE(shared, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread locks 5000 times and unlocks only on even i, keeping 2500 locks.
    threads.emplace_back([shared] {
      for (int i = 0; i < kLocks; ++i) {
        const auto* p = static_cast<const uint8_t*>(GlobalLock(shared));
        EXPECT_NE(p, nullptr);
        if (p != nullptr) {
          EXPECT_EQ(p[63], 63);
        }
        EXPECT_EQ(GlobalSize(shared), 64u);
        if (i % 2 == 0) GlobalUnlock(shared);  // every other lock stays
      }
    });
  }
  // A fifth thread allocates, locks and frees other blocks at the same time as the lock traffic on
  // `shared`.
  threads.emplace_back([] {
    for (int i = 0; i < 2000; ++i) {
      const uint16_t h = GlobalAlloc(GMEM_MOVEABLE, 16);
      EXPECT_NE(GlobalLock(h), nullptr);
      EXPECT_EQ(GlobalFree(h), 0);
    }
  });
  for (auto& th : threads) th.join();
  // 4 threads × 2500 kept locks = 10000 held, so this unlock returns 9999.
  EXPECT_EQ(GlobalUnlock(shared), kThreads * kLocks / 2 - 1);
  EXPECT_EQ(GlobalFree(shared), 0);
}

}  // namespace
