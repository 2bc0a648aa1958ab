// tests/recmgr/compact/compact_fault_sweep_slow_test.cc - each file call of
// a compaction failed in turn: the compaction fails or goes through, leaves
// no memory block, string or open file behind, and the dataset then opens
// with everything it held, sound, whether the swap happened or not.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <string>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "platform/dos.h"
#include "platform/test_hooks.h"
#include "tests/recmgr/compact/compact_fixture.h"

namespace recmgr::compact::testing {
namespace {

class CompactFaultSweepTest : public CompactTest {};

TEST_F(CompactFaultSweepTest, EachFailedFileCallLeavesTheDatasetWhole) {
  ASSERT_NO_FATAL_FAILURE(make_filled(2048, 150, 23));
  const Content before = content();
  const HostText p(base());
  int failures = 0;
  int swapped = 0;
  uint32_t nth = 1;
  for (;; ++nth) {
    SCOPED_TRACE("file call " + std::to_string(nth));
    const uint32_t blocks = OrdxLiveBlocks();
    const uint32_t strings = OrdxLiveStrings();
    const uint32_t files = OrdxOpenFiles();
    // Alternate the page size, so that a compaction that went through
    // shows in the files.
    const int32_t size = nth % 2 == 0 ? 4096 : 2048;
    OrdxHookFailMask(ORDX_OPS_FILES, nth, 0, DOS_ERROR_GEN_FAILURE);
    const int rc = ODXCOMPACT(p.get(), &size);
    const uint32_t injected = injected_file_failures();
    OrdxHookReset();
    EXPECT_EQ(OrdxLiveBlocks(), blocks);
    EXPECT_EQ(OrdxLiveStrings(), strings);
    EXPECT_EQ(OrdxOpenFiles(), files);
    if (injected == 0) {
      EXPECT_EQ(rc, ORD_OK) << "no failure was left to inject";
      break;
    }
    if (rc == ORD_OK) {
      ++swapped;
      EXPECT_EQ(page_size_on_disk(), size);
    } else {
      ++failures;
    }
    Content after = content();
    EXPECT_FALSE(exists(swap_record())) << "an open finishes any swap";
    after.pageSize = before.pageSize;
    EXPECT_EQ(after, before) << "compaction gave " << rc;
    EXPECT_EQ(check(), "");
    if (HasFailure()) break;
  }
  std::cout << "[ sweep    ] " << nth - 1
            << " file calls failed in turn: " << failures
            << " compactions failed, " << swapped << " went through\n";
  EXPECT_GT(nth, 100u);
  EXPECT_GT(failures, 50);
  ASSERT_EQ(compact(0), ORD_OK);
  EXPECT_EQ(swap_files(), "") << "nothing of an earlier failure is left";
}

}  // namespace
}  // namespace recmgr::compact::testing
