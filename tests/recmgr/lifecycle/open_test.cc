// tests/recmgr/lifecycle/open_test.cc - opening datasets: exclusion,
// the open diagnostic, the header checks and upgrade, the first-page check,
// the layout note and a full handle table.
#include "recmgr/lifecycle/open.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "recmgr/exports/handle_table.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/first_key_format.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/notes_format.h"
#include "recmgr/format/page_format.h"
#include "recmgr/layout/notes.h"
#include "tests/recmgr/lifecycle/lifecycle_fixture.h"
#include "tests/recmgr/support/dataset_fixture.h"

namespace recmgr::lifecycle {
namespace {

using engine::testing::PagePlan;
using testing::Bytes;
using testing::LifecycleTest;
using testing::run_in_child;

constexpr std::size_t kSlot = 25;  // keySlotSize of key length 10, X10$

class OpenTest : public LifecycleTest {
 public:
  void SetUp() override {
    LifecycleTest::SetUp();
    // ASSERT in SetUp stops the test when the create fails, so no test runs on a half-made
    // dataset; every test starts from a fresh dataset with key length 10 and this layout, with
    // files D, F and M and nothing open.
    ASSERT_EQ(create(10, "X10$,%"), ORD_OK);
  }

  // Passes the fixed kSlot so each page one written here uses the slot width of the key length the
  // create used.
  void write_page_one(const PagePlan& page) {
    LifecycleTest::write_page_one(page, kSlot);
  }
};

// Reading the diagnostic twice shows that a read clears it: 101 first, then 0. The L file exists
// only while the dataset is open, and the close removes it, leaving D, F and M.
TEST_F(OpenTest, OpenLeavesDiagnostic101AndNoLockAfterClose) {
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  EXPECT_NE(h, 0);
  EXPECT_EQ(diagnostic(), 101);
  EXPECT_EQ(diagnostic(), 0);
  EXPECT_TRUE(exists(file('L')));
  EXPECT_EQ(close(h), ORD_OK);
  EXPECT_FALSE(exists(file('L')));
  EXPECT_EQ(files_present(), "DFM");
}

TEST_F(OpenTest, SecondOpenInOneTaskGives3AndTheFirstHandleWorks) {
  int16_t first = 0;
  ASSERT_EQ(open(first), ORD_OK);
  int16_t second = 77;
  EXPECT_EQ(open(second), ORD_ACCESS_DENIED);
  EXPECT_EQ(second, 77);         // no handle given out
  EXPECT_EQ(diagnostic(), 100);  // the map file cannot be had
  // The flush working and L still existing show that the refused second open left the first
  // session whole.
  EXPECT_EQ(flush(first), ORD_OK);
  EXPECT_TRUE(exists(file('L')));
  EXPECT_EQ(close(first), ORD_OK);
}

// run_in_child runs its lambda in another process. Both open and kill there are refused while this
// process holds the dataset, and after the close the child can open and close.
TEST_F(OpenTest, OpenFromAnotherProcessGives3WhileOpen) {
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  EXPECT_EQ(run_in_child([&] {
              int16_t other = 0;
              return open(other);
            }),
            ORD_ACCESS_DENIED);
  EXPECT_EQ(run_in_child([&] { return kill(); }), ORD_ACCESS_DENIED);
  EXPECT_EQ(files_present(), "DFML");
  EXPECT_EQ(close(h), ORD_OK);
  EXPECT_EQ(run_in_child([&] {
              int16_t other = 0;
              const int rc = open(other);
              // Returns open's code when it is nonzero and otherwise close's, so one value covers
              // both calls.
              return rc != 0 ? rc : close(other);
            }),
            ORD_OK);
}

// With D removed the open fails and leaves no L file; the diagnostic is again cleared by its first
// read.
TEST_F(OpenTest, MissingDataFileGives13AndDiagnostic1002) {
  std::filesystem::remove(file('D'));
  int16_t h = 0;
  EXPECT_EQ(open(h), ORD_DOS_ERROR);
  EXPECT_EQ(diagnostic(), 1002);
  EXPECT_EQ(diagnostic(), 0);
  EXPECT_FALSE(exists(file('L')));
}

// A null handle pointer is refused as a bad parameter. A zero name, an empty path and a base with
// no files all give ORD_DOS_ERROR, with diagnostic 201 for the empty path and 1002 for the missing
// files, and h stays 0.
TEST_F(OpenTest, UnusableArguments) {
  EXPECT_EQ(ODXOPEN(0, nullptr), ORD_BAD_PARAMETER_VALUE);
  int16_t h = 0;
  EXPECT_EQ(ODXOPEN(0, &h), ORD_DOS_ERROR);
  EXPECT_EQ(open(std::string(""), h), ORD_DOS_ERROR);
  EXPECT_EQ(diagnostic(), 201);
  EXPECT_EQ(open(base("none"), h), ORD_DOS_ERROR);
  EXPECT_EQ(diagnostic(), 1002);
  EXPECT_EQ(h, 0);
}

TEST_F(OpenTest, HeadersThatWouldLeadOutsideABufferGive8) {
  struct Case {
    std::size_t offset;
    Bytes bytes;
    const char* note;
  };
  const Case cases[] = {
      {format::kSignatureOffset,
       {'O', 'R', 'D', 'E', 'X', '9', '9', 0},
       "signature"},
      {format::kPageSizeOffset, u16(512), "page size 512"},
      {format::kPageSizeOffset, u16(40000), "page size 40000"},
      {format::kPageCountOffset, u16(0), "no pages"},
      {format::kPageCountOffset, u16(2), "map file shorter than the map"},
      {format::kGrowthPagesOffset, u16(0), "no growth"},
      {format::kKeySlotSizeOffset, u16(3), "key slot 3"},
      {format::kKeySlotSizeOffset, u16(259), "key slot 259"},
      {format::kNotesUsedOffset, u16(0), "notes used 0"},
      {format::kNotesUsedOffset, u16(20), "notes walk ends elsewhere"},
      {format::kNotesCapacityOffset, u16(10), "capacity below used"},
  };
  // Read once so that each case starts from the sound header rather than from the previous case's
  // damage.
  const Bytes original = read_file(file('M'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    write_file(file('M'), original);
    // Exactly one header field differs from a sound header per case, so each ORD_BAD_FILE is
    // caused by that field alone; no case may leave an L file behind.
    poke(file('M'), c.offset, c.bytes);
    int16_t h = 0;
    EXPECT_EQ(open(h), ORD_BAD_FILE);
    EXPECT_EQ(files_present(), "DFM");
  }
}

TEST_F(OpenTest, ShortHeaderGivesDiskError) {
  // Cutting the map file to 1000 bytes makes the header read come up short, which is reported as a
  // disk error, not as a bad file.
  std::filesystem::resize_file(file('M'), 1000);
  int16_t h = 0;
  EXPECT_EQ(open(h), ORD_DISK_ERROR);
  EXPECT_EQ(files_present(), "DFM");
}

TEST_F(OpenTest, OlderSignatureOpens) {
  poke(file('M'), format::kSignatureOffset,
       {'O', 'R', 'D', 'E', 'X', 'D', 'B', 0});
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  EXPECT_EQ(close(h), ORD_OK);
}

// After open and close the notes capacity reads 1012 and the record count is 2, counted from page
// one, not the 77 poked in. The map file grows to 1072 bytes, and the four bytes at 1068 hold 1.
TEST_F(OpenTest, OlderHeaderIsUpgradedOnDiskWithTheRecordCount) {
  // Two records (one of two fragments) and one secondary key.
  write_page_one(records_page());
  // A capacity of 1024 and a wrong record count make the header look older, so the open rewrites
  // it.
  poke(file('M'), format::kNotesCapacityOffset, u16(1024));
  poke(file('M'), format::kRecordCountOffset, u32(77));
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  EXPECT_EQ(close(h), ORD_OK);
  const Bytes map = read_file(file('M'));
  EXPECT_EQ(format::load_i16(map, format::kNotesCapacityOffset), 1012);
  EXPECT_EQ(format::load_u32(map, format::kRecordCountOffset), 2u);
  EXPECT_EQ(map.size(), 1072u);
  EXPECT_EQ(format::load_u32(map, 1068), 1u);
}

TEST_F(OpenTest, CurrentHeaderIsNotRewritten) {
  const Bytes before = read_file(file('M'));
  // Resetting the hooks zeroes the call counts, so zero LWRITE calls shows that an open of a
  // current header writes nothing.
  OrdxHookReset();
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 0u);
  EXPECT_EQ(close(h), ORD_OK);
  EXPECT_EQ(read_file(file('M')), before);
}

TEST_F(OpenTest, PageMapAwayFromItsPlaceIsMovedThere) {
  Bytes map = read_file(file('M'));
  // The file is grown to 2004 bytes so a four-byte word fits at 2000; spoiling byte 1068 makes the
  // check of a value 1 there after the open prove that the map was copied, not merely left.
  map.resize(2000 + 4, 0);
  map[1068] = 0xEE;  // what stood there is not a map
  map[2000] = 1;
  write_file(file('M'), map);
  poke(file('M'), format::kMapOffsetOffset, u32(2000));
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  EXPECT_EQ(close(h), ORD_OK);
  const Bytes after = read_file(file('M'));
  EXPECT_EQ(format::load_u32(after, format::kMapOffsetOffset), 1068u);
  EXPECT_EQ(format::load_u32(after, 1068), 1u);
}

// Without F the open still works, and a note written, flushed and closed reads back after a
// reopen. F is not made again, as files_present gives DM.
TEST_F(OpenTest, DatasetWithoutFirstKeyFileOpensAndWorks) {
  std::filesystem::remove(file('F'));
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  const std::string name = "Author";
  const std::string value = "Ann";
  EXPECT_EQ(with_block(h,
                       [&](files::ControlBlock& cb) {
                         EXPECT_EQ(layout::write_note(cb, name, value), 0);
                       }),
            ORD_OK);
  EXPECT_EQ(flush(h), ORD_OK);
  EXPECT_EQ(close(h), ORD_OK);
  ASSERT_EQ(open(h), ORD_OK);
  std::array<char, format::kNoteValueBufferSize> out{};
  std::size_t length = 0;
  EXPECT_EQ(with_block(h,
                       [&](files::ControlBlock& cb) {
                         EXPECT_EQ(layout::read_note(cb, name, out, length), 0);
                       }),
            ORD_OK);
  EXPECT_EQ(std::string(out.data(), length), value);
  EXPECT_EQ(close(h), ORD_OK);
  EXPECT_EQ(files_present(), "DM");
}

TEST_F(OpenTest, FirstPageIsCheckedAgainstFirstKeySlot) {
  struct Case {
    void (*damage)(OpenTest&);
    int code;
    const char* note;
  };
  const PagePlan apple = {
      {{"\xFE"
        "apple",
        -1,
        {'A'}}}};
  // Damage to D gives 1003 or 1002. Damage to F opens, and after the close F must equal the sound
  // copy, so slot 1 was rewritten from page one.
  const Case cases[] = {
      {[](OpenTest& t) { t.poke(t.file('D'), 2, t.u16(9)); }, 1003,
       "used length 9"},
      {[](OpenTest& t) { t.poke(t.file('D'), 2, t.u16(2049)); }, 1003,
       "used length beyond the page"},
      {[](OpenTest& t) { std::filesystem::resize_file(t.file('D'), 200); },
       1002, "short data file"},
      // The first-key file is derived from the pages: a slot 1 that does
      // not record page 1 is rewritten by the open, not refused.
      {[](OpenTest& t) { t.poke(t.file('F'), 0, t.u16(1)); }, 0,
       "fragment numbers differ"},
      {[](OpenTest& t) { std::filesystem::resize_file(t.file('F'), 10); }, 0,
       "short first-key file"},
      {[](OpenTest& t) { t.poke(t.file('F'), 2, {'z'}); }, 0, "keys differ"},
      {[](OpenTest& t) {
         // Two key bytes are made capitals, so an open that compared keys without regard to case
         // would keep the wrong slot; the test shows it is rewritten too.
         t.poke(t.file('F'), 3, {'P', 'P'});
       },
       0, "keys equal but for case"},
  };
  const Bytes data = read_file(file('D'));
  const Bytes index = read_file(file('F'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    write_file(file('D'), data);
    write_file(file('F'), index);
    write_page_one(apple);
    // Read after write_page_one, so it holds the slot that the page really yields, which is what a
    // rewritten F must match.
    const Bytes sound_index = read_file(file('F'));
    c.damage(*this);
    int16_t h = 0;
    ASSERT_EQ(open(h), c.code);
    if (c.code == 0) {
      EXPECT_EQ(close(h), ORD_OK);
      EXPECT_EQ(read_file(file('F')), sound_index) << "slot 1 rewritten";
    }
    EXPECT_EQ(files_present(), "DFM");
  }
}

// Page one of the fresh dataset holds no entries, so slot 1 can hold anything and the open still
// works.
TEST_F(OpenTest, PageWithoutEntriesPassesWhateverItsSlotHolds) {
  poke(file('F'), 0, {0x05, 0x00, 'j', 'u', 'n', 'k'});
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  EXPECT_EQ(close(h), ORD_OK);
}

TEST_F(OpenTest, RejectedLayoutNoteReleasesTheDataset) {
  // The layout note "13,X10$,%" becomes "13,X10$;%".
  poke(file('M'), format::kNotesOffset + 6 + 7, {';'});
  int16_t h = 0;
  // A rejected layout gives ORD_BAD_FORMAT with no handle and no L file. Putting the comma back
  // lets the open work, which shows the refused open released the dataset.
  EXPECT_EQ(open(h), ORD_BAD_FORMAT);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(files_present(), "DFM");
  poke(file('M'), format::kNotesOffset + 6 + 7, {','});
  ASSERT_EQ(open(h), ORD_OK);
  EXPECT_EQ(close(h), ORD_OK);
}

TEST_F(OpenTest, DatasetWithoutLayoutNoteOpens) {
  // Rename the note: the dataset has no layout then.
  poke(file('M'), format::kNotesOffset + 1, {'L'});
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  // A descriptorCount of 0 on the attached control block shows that no layout was loaded.
  EXPECT_EQ(
      with_block(
          h, [](files::ControlBlock& cb) { EXPECT_EQ(cb.descriptorCount, 0); }),
      ORD_OK);
  EXPECT_EQ(close(h), ORD_OK);
}

TEST_F(OpenTest, FullHandleTableRefusesTheOpenAndReleasesTheDataset) {
  // Fills every slot of the handle table with handles from 0x7000 upward, so the open has no room
  // for its own handle. Removing one entry frees room, and the open then works.
  for (int i = 0; i < exports::kHandleTableCapacity; ++i) {
    ASSERT_EQ(exports::handle_table_add(static_cast<uint16_t>(0x7000 + i)), 0);
  }
  int16_t h = 0;
  EXPECT_EQ(open(h), ORD_OUT_OF_FILE_HANDLES);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(files_present(), "DFM");
  ASSERT_EQ(exports::handle_table_remove(0x7000), 0);
  ASSERT_EQ(open(h), ORD_OK);
  EXPECT_EQ(close(h), ORD_OK);
}

TEST_F(OpenTest, OutOfFileHandlesAtTheMapFileBecomes18) {
  // _lopen calls: data probe, lock probe, lock-support probe, lock, swap
  // record probe, log probe, map.
  OrdxHookFail(ORDX_OP_LOPEN, 7, 0, 4);
  int16_t h = 0;
  EXPECT_EQ(open(h), ORD_OUT_OF_FILE_HANDLES);
  EXPECT_EQ(diagnostic(), 9004);
  EXPECT_EQ(files_present(), "DFM");
}

}  // namespace
}  // namespace recmgr::lifecycle
