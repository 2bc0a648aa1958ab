// tests/recmgr/engine/page_buffer_test.cc - loading pages into the buffer
// and writing them back, with bad pages, short files and failing calls.
#include "recmgr/engine/page_buffer.h"

#include <gtest/gtest.h>

#include "platform/test_hooks.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/page.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "tests/recmgr/support/dataset_fixture.h"

namespace recmgr::engine {
namespace {

using testing::Bytes;
using testing::DatasetTest;

// Builds the expected page images and reads back the fixture's buffer, so each test can compare
// bytes directly.
class PageBufferTest : public DatasetTest {
 protected:
  // The sample's page image at `position` as the fixture built it.
  Bytes expected_page(uint16_t position) const {
    // Positions count from 1, so position p takes plan_.pages[p - 1]. The image is built with the
    // plan's page size and write stamp, just as the dataset was written.
    return testing::page_image_of(plan_.pages[position - 1], plan_.pageSize,
                                  plan_.writeStamp);
  }
  Bytes buffer() const {
    const auto image = page_image(*cb_);
    return Bytes(image.begin(), image.end());
  }
  // Where physical page `page` starts in the data file.
  std::size_t page_start(uint32_t page) const {
    // Physical pages count from 1. With a page size P, page 6 starts at offset 5 * P.
    return std::size_t{page - 1} * plan_.pageSize;
  }
};

// The sample's map sends positions to different physical pages, so a loader that read page
// `position` directly would fail the buffer comparison.
TEST_F(PageBufferTest, LoadsEachPositionFromItsPhysicalSlot) {
  auto& cb = open_attached(testing::sample_plan());
  for (uint16_t position = 1; position <= 6; ++position) {
    SCOPED_TRACE(position);
    ASSERT_EQ(load_page(cb, position), 0);
    EXPECT_EQ(cb.currentPage, position);
    EXPECT_EQ(cb.currentMapEntry, plan_.physical[position - 1]);
    EXPECT_EQ(cb.lastError, 0);
    EXPECT_EQ(buffer(), expected_page(position));
  }
}

// lastError is preset to 55 so the test can see that a load of the page already current neither
// reads nor clears the recorded condition.
TEST_F(PageBufferTest, LoadOfTheCurrentPageReadsNothing) {
  auto& cb = open_attached(testing::sample_plan());
  ASSERT_EQ(load_page(cb, 2), 0);
  cb.lastError = 55;
  OrdxHookReset();
  EXPECT_EQ(load_page(cb, 2), 0);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LREAD), 0u);
  EXPECT_EQ(cb.lastError, 55) << "left untouched";
}

TEST_F(PageBufferTest, RefusesPositionsAndMapEntriesOutsideTheMap) {
  struct Case {
    const char* note;
    uint16_t position;
    uint32_t entry;  // written over map entry position - 1 (0: unchanged)
  };
  // The last three cases overwrite position 3's map entry with a value whose high byte is set,
  // with 0, or with 7, which is past the sample's six physical pages.
  const Case cases[] = {
      {"position 0", 0, 0},
      {"position beyond pageCount", 7, 0},
      {"flag byte set", 3, 0x01000004},
      {"physical page 0", 3, 0x00000000},
      {"physical page beyond the slots", 3, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    auto& cb = open_attached(testing::sample_plan());
    ASSERT_EQ(load_page(cb, 1), 0);
    // Map entries are 4 bytes each, so offset 2 * 4 is the entry for position 3. Cases for
    // positions 0 and 7 leave the map as built.
    if (c.position == 3) {
      (void)format::store_u32(map_image(cb), 2 * 4, c.entry);
    }
    EXPECT_EQ(load_page(cb, c.position), kPageMapInconsistent);
    EXPECT_EQ(cb.lastError, kPageMapInconsistent);
    if (c.position == 3) {
      EXPECT_EQ(cb.currentPage, 0) << "no page counts as loaded";
      EXPECT_EQ(cb.cursorOffset, 0);
    }
    release_block();
  }
}

TEST_F(PageBufferTest, FailingAndShortReadsGiveDiskError) {
  struct Case {
    const char* note;
    void (*arm)();
    int expected;
  };
  const Case cases[] = {
      {"read fails", [] { OrdxHookFail(ORDX_OP_LREAD, 1, 0, 5); }, 14},
      {"seek fails", [] { OrdxHookFail(ORDX_OP_LLSEEK, 1, 0, 6); }, 14},
      {"read fails for good", [] { OrdxHookFail(ORDX_OP_LREAD, 1, 1, 33); },
       14},
      {"sharing violation once is retried",
       [] { OrdxHookFail(ORDX_OP_LREAD, 1, 0, 32); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    auto& cb = open_attached(testing::sample_plan());
    ASSERT_EQ(load_page(cb, 1), 0);
    // The cursor is moved off 0 so the test can see a failed load reset it along with currentPage.
    cb.cursorOffset = 16;
    c.arm();
    // Whatever arguments the hook takes, each case expects 14 except the single sharing violation,
    // which load_page retries and so succeeds.
    EXPECT_EQ(load_page(cb, 2), c.expected);
    OrdxHookReset();
    EXPECT_EQ(cb.lastError, c.expected);
    if (c.expected != 0) {
      EXPECT_EQ(cb.currentPage, 0);
      EXPECT_EQ(cb.cursorOffset, 0) << "the cursor goes with the page";
      EXPECT_EQ(load_page(cb, 2), 0) << "the next access loads again";
    }
    // The buffer ends up holding position 2 in every case: either the first load succeeded, or the
    // reload after the failure did.
    EXPECT_EQ(buffer(), expected_page(2));
    release_block();
  }
}

TEST_F(PageBufferTest, PageCutShortByTheFileEndGivesDiskError) {
  auto& cb = open_attached(testing::sample_plan());
  // Position 5 lies on physical page 6, the last in the file.
  truncate_file(data_path(), page_start(6) + 100);
  EXPECT_EQ(load_page(cb, 5), kOrdDiskError);
  EXPECT_EQ(cb.lastError, kOrdDiskError);
  EXPECT_EQ(cb.currentPage, 0);
}

TEST_F(PageBufferTest, PageThatFailsValidationTwiceGives15WithTheDetail) {
  // The page at position 2 (physical page 1): cherry(-3) at 4, date at 115,
  // elder at 125, terminator at 136, used length 142.
  struct Poke {
    std::size_t offset;
    Bytes bytes;
  };
  struct Case {
    const char* note;
    std::vector<Poke> pokes;
    int detail;
  };
  const Case cases[] = {
      {"entry too long", {{4, {0xFD, 0x01}}}, 2001},
      {"key length 0", {{8, {0}}}, 2002},
      {"entry past the page",
       {{115, {0xFB, 0x01}}, {622, {0xFB, 0x01, 0xFF, 0xFF, 0x01}}},
       2003},
      {"used length off by one", {{2, {0x8F, 0x00}}}, 2005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    write_dataset(testing::sample_plan());
    for (const Poke& p : c.pokes) {
      poke(data_path(), page_start(1) + p.offset, p.bytes);
    }
    open_block();
    ASSERT_NE(attach(), nullptr);
    OrdxHookReset();
    // A page that fails validation is read once more before the load gives up, hence two reads.
    // The specific check that failed, 2001 to 2005, is left in lastError.
    EXPECT_EQ(load_page(*cb_, 2), kOrdDataValidityCheck);
    EXPECT_EQ(OrdxHookCalls(ORDX_OP_LREAD), 2u) << "read a second time";
    EXPECT_EQ(cb_->lastError, c.detail);
    EXPECT_EQ(cb_->currentPage, 0);
    // A condition already recorded is kept.
    cb_->lastError = 77;
    EXPECT_EQ(load_page(*cb_, 2), kOrdDataValidityCheck);
    EXPECT_EQ(cb_->lastError, 77);
    release_block();
  }
}

TEST_F(PageBufferTest, LoadingAnotherPageWritesTheDirtyOneFirst) {
  auto& cb = open_attached(testing::sample_plan());
  (void)format::store_u32(header_bytes(cb), format::kWriteStampOffset, 4242);
  ASSERT_EQ(load_page(cb, 1), 0);
  page_image(cb)[4 + 10] = 'Z';  // apple's data "A1" becomes "Z1"
  cb.pageDirty = 1;
  OrdxHookReset();
  ASSERT_EQ(load_page(cb, 2), 0);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 1u);
  EXPECT_EQ(cb.pageDirty, 0);
  // Position 1 lives on physical page 3, so the changed byte must appear there.
  const Bytes disk = disk_page(3);
  EXPECT_EQ(disk[4 + 10], 'Z');
  EXPECT_EQ(page_stamp(disk), 4242u) << "stamped with writeStamp";
  EXPECT_EQ(validate_page(disk), format::kPageSound);
}

TEST_F(PageBufferTest, FailedWriteOfTheDirtyPageKeepsIt) {
  auto& cb = open_attached(testing::sample_plan());
  ASSERT_EQ(load_page(cb, 1), 0);
  cb.pageDirty = 1;
  OrdxHookFail(ORDX_OP_LWRITE, 1, 1, 39);  // disk full, retried in vain
  EXPECT_EQ(load_page(cb, 2), kOrdDiskError);
  EXPECT_EQ(cb.lastError, kOrdDiskError);
  EXPECT_EQ(cb.currentPage, 1) << "the dirty page stays in the buffer";
  EXPECT_EQ(cb.pageDirty, 1);
}

TEST_F(PageBufferTest, WritePageRecordsTheFirstKeyWhenItChanged) {
  auto& cb = open_attached(testing::sample_plan());
  cb.lastError = 9;
  cb.currentPage = 0;
  // With no current page, write_page refuses but leaves the earlier lastError of 9 in place.
  EXPECT_EQ(write_page(cb, 0), kPageMapInconsistent) << "no page";
  EXPECT_EQ(cb.lastError, 9);

  ASSERT_EQ(load_page(cb, 4), 0);  // physical page 2: fig(-2) first
  // Byte 9 is the first letter of the page's first key. Changing the page alone costs one write,
  // because firstKeyChanged is still clear.
  page_image(cb)[9] = 'F';         // "fig" becomes "Fig"
  cb.pageDirty = 1;
  OrdxHookReset();
  EXPECT_EQ(write_page(cb, 0), 0);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 1u) << "first key unchanged";
  cb.pageDirty = 1;
  cb.firstKeyChanged = 1;
  OrdxHookReset();
  EXPECT_EQ(write_page(cb, 0), 0);
  // With firstKeyChanged set, a second write updates the page's slot in the first-key file, and
  // the flag is cleared afterwards.
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 2u);
  EXPECT_EQ(cb.firstKeyChanged, 0);
  const Bytes index = read_file(index_path());
  // Slots are 40 bytes each, so physical page 2's slot is bytes 40 to 80. It starts with a 16-bit
  // fragment number, followed by the key ending in a zero byte.
  const Bytes slot(index.begin() + 40, index.begin() + 80);  // physical 2
  EXPECT_EQ(format::load_i16(slot, 0), -2);
  EXPECT_EQ(std::string(slot.begin() + 2, slot.begin() + 6),
            std::string("Fig\0", 4));
}

TEST_F(PageBufferTest, FailedPageWriteGivesDiskErrorAndStaysDirty) {
  auto& cb = open_attached(testing::sample_plan());
  ASSERT_EQ(load_page(cb, 3), 0);
  cb.pageDirty = 1;
  // A failed write leaves pageDirty set, so the change is not lost and a later write can try
  // again.
  OrdxHookFail(ORDX_OP_LWRITE, 1, 0, 5);
  EXPECT_EQ(write_page(cb, 0), kOrdDiskError);
  EXPECT_EQ(cb.lastError, kOrdDiskError);
  EXPECT_EQ(cb.pageDirty, 1);
}

}  // namespace
}  // namespace recmgr::engine
