// tests/recmgr/engine/first_key_file_test.cc - first-key records written
// from page images, the file rebuilt, and the state that refuses writes.
#include "recmgr/engine/first_key_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/test_hooks.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/first_key_cache.h"
#include "recmgr/engine/page_buffer.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "tests/recmgr/support/dataset_fixture.h"

namespace recmgr::engine {
namespace {

using testing::Bytes;
using testing::DatasetTest;
using testing::EntryPlan;
using testing::PagePlan;

class FirstKeyFileTest : public DatasetTest {
 protected:
  // Slot of physical page `page` as the file holds it.
  Bytes slot(uint32_t page) {
    // Rereads the whole file each time; slots have the fixed size keySlotSize and physical page p
    // starts at (p - 1) x size, so with 8-byte slots page 4 is bytes 24 to 31. A file too short
    // for the slot gives an empty result, which fails the comparison.
    const Bytes index = read_file(index_path());
    const std::size_t size = plan_.keySlotSize;
    if (index.size() < page * size) return {};
    return Bytes(index.begin() + (page - 1) * size,
                 index.begin() + page * size);
  }
  Bytes image(const PagePlan& page, uint32_t stamp = 0x06050403) {
    return testing::page_image_of(page, plan_.pageSize, stamp);
  }
};

TEST_F(FirstKeyFileTest, RecordsTheFirstEntryCutToTheSlot) {
  testing::DatasetPlan plan = testing::sample_plan();
  // A slot is a 2-byte little-endian fragment, then the key and at least one 0 byte, so 8 bytes
  // leave room for 5 key bytes: "abcdefgh" keeps "abcde", and fragment -1 is stored as FF FF.
  plan.keySlotSize = 8;  // keys of at most 5 bytes
  auto& cb = open_attached(plan);
  struct Case {
    const char* note;
    PagePlan page;
    Bytes expected;
  };
  const Case cases[] = {
      {"short key",
       {{{"kiwi", -1, {1, 2}}}},
       {0xFF, 0xFF, 'k', 'i', 'w', 'i', 0, 0}},
      {"key cut to 5 bytes",
       {{{"abcdefgh", 2, {}}}},
       {2, 0, 'a', 'b', 'c', 'd', 'e', 0}},
      {"page without entries: all zeros, never the stamp",
       {},
       {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Each case rewrites the same slot of page 4, replacing the previous case's bytes.
    EXPECT_EQ(write_first_key_record(cb, image(c.page), 4), 0);
    EXPECT_EQ(slot(4), c.expected);
    EXPECT_EQ(slot(3), Bytes({0xFF, 0xFF, 'a', 'p', 'p', 'l', 'e', 0}))
        << "the neighbour is untouched";
  }
  // Physical pages count from 1, so page 0 is refused as a page map inconsistency.
  EXPECT_EQ(write_first_key_record(cb, image({}), 0), kPageMapInconsistent);
  OrdxHookFail(ORDX_OP_LWRITE, 1, 0, 5);
  // A failing low-level write reaches the caller as kOrdDiskError.
  EXPECT_EQ(write_first_key_record(cb, image({}), 4), kOrdDiskError);
}

TEST_F(FirstKeyFileTest, WithoutAFileNothingIsWrittenUnlessOneWasLeftBehind) {
  testing::DatasetPlan plan = testing::sample_plan();
  plan.withIndex = false;
  auto& cb = open_attached(plan);
  EXPECT_EQ(cb.indexFile, 0);
  EXPECT_EQ(cb.indexPath[0], '\0') << "a missing file: none from now on";
  OrdxHookReset();
  EXPECT_EQ(write_first_key_record(cb, image({{{"a", -1, {}}}}), 1), 0);
  // No write was even attempted: with no file, the record is skipped and reported as success.
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 0u);
  EXPECT_EQ(first_key_file_blocks_writes(cb), 0);
  // A file that exists but could be neither opened nor removed.
  std::strcpy(cb.indexPath, index_path().c_str());
  // A path with no open handle is the state the comment above describes; it blocks writes, and the
  // record write then fails with the same code.
  EXPECT_EQ(first_key_file_blocks_writes(cb), kOrdDosError);
  EXPECT_EQ(write_first_key_record(cb, image({{{"a", -1, {}}}}), 1),
            kOrdDosError);
  // A page whose first key changed is then not written at all.
  ASSERT_EQ(load_page(cb, 3), 0);
  cb.pageDirty = 1;
  cb.firstKeyChanged = 1;
  OrdxHookReset();
  // A dirty page whose first key changed is refused before any write, and both flags stay set, so
  // the page remains marked for writing.
  EXPECT_EQ(write_page(cb, 0), kOrdDosError);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 0u);
  EXPECT_EQ(cb.pageDirty, 1);
  EXPECT_EQ(cb.firstKeyChanged, 1);
  cb.firstKeyChanged = 0;
  EXPECT_EQ(write_page(cb, 0), 0) << "other pages are written as ever";
}

TEST_F(FirstKeyFileTest, WritePageOfAnEmptiedPageLeavesAZeroSlot) {
  auto& cb = open_attached(testing::sample_plan());
  ASSERT_EQ(load_page(cb, 5), 0);  // physical page 6
  const Bytes empty = image({}, 0xFFFFFFFF);
  // The image carries stamp 0xFFFFFFFF while the header holds 0xABCDEF01; the page on disk ends up
  // with the header's value.
  std::copy(empty.begin(), empty.end(), page_image(cb).begin());
  cb.pageDirty = 1;
  cb.firstKeyChanged = 1;
  (void)format::store_u32(header_bytes(cb), format::kWriteStampOffset,
                          0xABCDEF01);
  ASSERT_EQ(write_page(cb, 0), 0);
  // An empty page's slot is zeros across all 40 bytes of the sample plan's slot size.
  EXPECT_EQ(slot(6), Bytes(40, 0));
  EXPECT_EQ(page_stamp(disk_page(6)), 0xABCDEF01u);
  CachedKey cached;
  EXPECT_EQ(read_cached_page(cb, 5, cached), CachedState::kNoEntries)
      << "no key cached for an empty page";
}

TEST_F(FirstKeyFileTest, RebuildMakesInitialZeroSlotsAndDropsTheCache) {
  auto& cb = open_attached(testing::sample_plan());
  ASSERT_EQ(load_page(cb, 2), 0);
  ASSERT_NE(cb.firstKeyCache, nullptr);
  (void)format::store_u16(header_bytes(cb), format::kInitialPagesOffset, 3);
  (void)format::store_u16(header_bytes(cb), format::kKeySlotSizeOffset, 12);
  // The rebuild takes its sizes from the header: 3 initial pages of 12-byte slots give a file of
  // 36 zero bytes.
  ASSERT_EQ(rebuild_first_key_file(cb), 0);
  EXPECT_EQ(read_file(index_path()), Bytes(36, 0));
  EXPECT_EQ(cb.firstKeyCache, nullptr);
  EXPECT_EQ(cb.cacheCount, 0);
  ASSERT_NE(cb.indexFile, 0) << "reopened";
  // slot() strides by the plan's size, so it must match the 12 bytes the header now gives.
  plan_.keySlotSize = 12;
  EXPECT_EQ(write_first_key_record(cb, image({{{"plum", -1, {}}}}), 2), 0);
  // "plum" fills 4 of the 10 key bytes after the fragment, and zeros pad the rest.
  EXPECT_EQ(slot(2), Bytes({0xFF, 0xFF, 'p', 'l', 'u', 'm', 0, 0, 0, 0, 0, 0}));
}

TEST_F(FirstKeyFileTest, RebuildFailures) {
  {
    SCOPED_TRACE("the file cannot be made");
    auto& cb = open_attached(testing::sample_plan());
    OrdxHookFail(ORDX_OP_LCREAT, 1, 0, 5);
    EXPECT_EQ(rebuild_first_key_file(cb), kOrdDosError);
    EXPECT_EQ(cb.indexFile, 0);
    release_block();
  }
  {
    SCOPED_TRACE("a slot cannot be written");
    auto& cb = open_attached(testing::sample_plan());
    OrdxHookFail(ORDX_OP_LWRITE, 1, 0, 5);
    EXPECT_EQ(rebuild_first_key_file(cb), kOrdDiskError);
    release_block();
  }
  {
    SCOPED_TRACE("the new file cannot be reopened: it is removed");
    auto& cb = open_attached(testing::sample_plan());
    OrdxHookFail(ORDX_OP_LOPEN, 1, 0, 5);
    // A reopen failure is not reported: the new file is removed and the path cleared, the same
    // state as a dataset without a file.
    EXPECT_EQ(rebuild_first_key_file(cb), 0);
    EXPECT_EQ(cb.indexFile, 0);
    EXPECT_EQ(cb.indexPath[0], '\0');
    EXPECT_FALSE(std::filesystem::exists(index_path()));
    release_block();
  }
  {
    SCOPED_TRACE("neither reopened nor removed: writes are refused");
    auto& cb = open_attached(testing::sample_plan());
    // Delete (allowed), create, reopen (fails), delete (fails).
    OrdxHookFailMask(ORDX_OP_BIT(ORDX_OP_LOPEN) | ORDX_OP_BIT(ORDX_OP_DELETE),
                     2, 1, 5);
    // Only when that removal also fails does the rebuild report kOrdDosError and leave writes
    // blocked.
    EXPECT_EQ(rebuild_first_key_file(cb), kOrdDosError);
    EXPECT_EQ(first_key_file_blocks_writes(cb), kOrdDosError);
    release_block();
  }
}

}  // namespace
}  // namespace recmgr::engine
