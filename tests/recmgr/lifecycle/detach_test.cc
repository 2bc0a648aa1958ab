// tests/recmgr/lifecycle/detach_test.cc - detaching: what is written
// back when, what is refused, and the pointers released.
#include "recmgr/lifecycle/detach.h"

#include <gtest/gtest.h>

#include "include/ordxhost.h"
#include "platform/test_hooks.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/page_buffer.h"
#include "recmgr/files/file_access.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "recmgr/lifecycle/attach.h"
#include "tests/recmgr/support/dataset_fixture.h"

namespace recmgr::lifecycle {
namespace {

using engine::testing::Bytes;
using engine::testing::DatasetTest;

// Adds to DatasetTest a helper that leaves a dirty page in the attached block, so each test can
// choose which parts detach must write back through handle_.
class DetachTest : public DatasetTest {
 public:
  // Attaches the sample, loads position 2 and changes a byte of it.
  files::ControlBlock& with_changed_page() {
    auto& cb = open_attached(engine::testing::sample_plan());
    EXPECT_EQ(engine::load_page(cb, 2), 0);
    // XOR with 0xFF changes the byte whatever it held, so the page surely differs from the disk;
    // pageDirty is what tells detach to write it.
    engine::page_image(cb)[15] ^= 0xFF;
    cb.pageDirty = 1;
    return cb;
  }
};

// Page 3 is loaded but nothing is marked, so detach with flush 0 and then 1 must write nothing,
// while still clearing the buffer and map pointers.
TEST_F(DetachTest, NothingChangedWritesNothing) {
  auto& cb = open_attached(engine::testing::sample_plan());
  ASSERT_EQ(engine::load_page(cb, 3), 0);
  // Zeroes the hook's call counters so that only the detach's writes are counted.
  OrdxHookReset();
  EXPECT_EQ(detach_dataset(handle_, 0), 0);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 0u);
  EXPECT_EQ(cb.pageBuffer, nullptr) << "pointers are cleared";
  EXPECT_EQ(cb.pageMap, nullptr);
  // The handle and currentPage 3 stay, so the loaded page outlives the detach; only the raw
  // pointers are dropped.
  EXPECT_NE(cb.pageBufferHandle, 0) << "the buffer keeps its page";
  EXPECT_EQ(cb.currentPage, 3);
  EXPECT_EQ(detach_dataset(handle_, 1), 0);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 0u);
}

// Every detach writes the changed page back, so that a call's changes are
// whole when it ends (a block without a pager writes to the file at once).
TEST_F(DetachTest, ChangedPageIsWrittenAtEveryDetach) {
  // All four pairs of flush and writeBackPending expect exactly one _lwrite, and both flags
  // cleared afterwards.
  for (const int flush : {0, 1}) {
    for (const uint16_t pending : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << flush << " " << pending);
      auto& cb = with_changed_page();
      cb.writeBackPending = pending;
      OrdxHookReset();
      EXPECT_EQ(detach_dataset(handle_, flush), 0);
      EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 1u);
      EXPECT_EQ(cb.pageDirty, 0);
      EXPECT_EQ(cb.writeBackPending, 0);
      EXPECT_NE(disk_page(1)[15], plan_.pages[1].entries[0].data[0]);
      // Frees the attached block, so the next round's with_changed_page starts from a fresh
      // open_attached.
      release_block();
    }
  }
}

// The record count 4321 goes into the header, and the words 5 and 3 into the map at bytes 0 and
// 20; headerDirty and mapChanged together give two writes.
TEST_F(DetachTest, ChangedHeaderAndMapAreWrittenTogether) {
  auto& cb = open_attached(engine::testing::sample_plan());
  (void)format::store_u32(engine::header_bytes(cb), format::kRecordCountOffset,
                          4321);
  (void)format::store_u32(engine::map_image(cb), 0, 0x00000005);
  (void)format::store_u32(engine::map_image(cb), 20, 0x00000003);
  cb.headerDirty = 1;
  cb.mapChanged = 1;
  OrdxHookReset();
  EXPECT_EQ(detach_dataset(handle_, 0), 0);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 2u) << "header, then map";
  EXPECT_EQ(cb.headerDirty, 0);
  EXPECT_EQ(cb.mapChanged, 0);
  const Bytes map = read_file(map_path());
  // The map file is the 1068 header bytes followed by the 24 map bytes, so the map words read back
  // at 1068 and 1088.
  ASSERT_EQ(map.size(), 1068u + 24);
  EXPECT_EQ(Bytes(map.begin(), map.begin() + 1068),
            Bytes(cb.header, cb.header + 1068));
  EXPECT_EQ(format::load_u32(map, format::kRecordCountOffset), 4321u);
  EXPECT_EQ(format::load_u32(map, 1068), 5u);
  EXPECT_EQ(format::load_u32(map, 1068 + 20), 3u);
}

// Most calls change the header's counters alone: the map is not written
// again then.
TEST_F(DetachTest, HeaderChangeAloneLeavesTheMapUnwritten) {
  // Only headerDirty is set, so one write stores the count 4321 while every byte from 1068 on must
  // match the copy read before.
  auto& cb = open_attached(engine::testing::sample_plan());
  const Bytes before = read_file(map_path());
  (void)format::store_u32(engine::header_bytes(cb), format::kRecordCountOffset,
                          4321);
  cb.headerDirty = 1;
  OrdxHookReset();
  EXPECT_EQ(detach_dataset(handle_, 0), 0);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 1u) << "the header only";
  const Bytes map = read_file(map_path());
  ASSERT_EQ(map.size(), before.size());
  EXPECT_EQ(format::load_u32(map, format::kRecordCountOffset), 4321u);
  EXPECT_EQ(Bytes(map.begin() + 1068, map.end()),
            Bytes(before.begin() + 1068, before.end()));
}

TEST_F(DetachTest, RefusalsAndFailures) {
  // Handle 0 and a GHND block that was never attached both give kOrdBadDatasetNumber.
  EXPECT_EQ(detach_dataset(0, 0), kOrdBadDatasetNumber);
  const uint16_t other = GlobalAlloc(GHND, 64);
  EXPECT_EQ(detach_dataset(other, 1), kOrdBadDatasetNumber);
  GlobalFree(other);
  struct Case {
    const char* note;
    void (*prepare)(files::ControlBlock&);
    int flush;
    int expected;
  };
  // Read-only blocks with a page or header due give 3; a failed page or header write, or a closed
  // data or map file, gives 14.
  const Case cases[] = {
      {"read-only dataset, page due",
       [](files::ControlBlock& cb) { cb.writable = 0; }, 1, 3},
      {"read-only dataset, header due",
       [](files::ControlBlock& cb) {
         cb.writable = 0;
         cb.pageDirty = 0;
         cb.headerDirty = 1;
       },
       0, 3},
      {"page write fails",
       [](files::ControlBlock&) { OrdxHookFail(ORDX_OP_LWRITE, 1, 0, 5); }, 1,
       14},
      {"header write fails",
       [](files::ControlBlock& cb) {
         cb.headerDirty = 1;
         // The page write is _lwrite call 1, so failing call 2 hits the header written after it.
         OrdxHookFail(ORDX_OP_LWRITE, 2, 0, 5);
       },
       1, 14},
      {"data file closed with a write pending",
       [](files::ControlBlock& cb) {
         (void)files::file_close(cb.dataFile);
         // The handle is zeroed after closing, so the block holds no closed file handle.
         cb.dataFile = 0;
         cb.writeBackPending = 1;
       },
       0, 14},
      {"map file closed",
       [](files::ControlBlock& cb) {
         (void)files::file_close(cb.mapFile);
         cb.mapFile = 0;
       },
       0, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    auto& cb = with_changed_page();
    c.prepare(cb);
    EXPECT_EQ(detach_dataset(handle_, c.flush), c.expected);
    // Reset so the injected failure does not reach the next case's writes.
    OrdxHookReset();
    // A failed detach undoes the call: nothing is left marked to write.
    EXPECT_EQ(cb.pageDirty, 0);
    EXPECT_EQ(cb.headerDirty, 0);
    release_block();
  }
}

}  // namespace
}  // namespace recmgr::lifecycle
