// tests/recmgr/lifecycle/close_test.cc - flushing, closing and killing
// datasets: what is written when, what a failed write leaves, the close at
// unload and at process exit, and what a killed process leaves.
#include "recmgr/lifecycle/close.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <string>

#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "recmgr/engine/page_buffer.h"
#include "recmgr/exports/library_entry.h"
#include "recmgr/exports/ordinal_table.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/notes_format.h"
#include "recmgr/layout/notes.h"
#include "tests/recmgr/lifecycle/lifecycle_fixture.h"

namespace recmgr::lifecycle {
namespace {

using testing::Bytes;
using testing::LifecycleTest;
using testing::run_in_child;

const std::string kName = "Author";
const std::string kValue = "Ann";

class CloseTest : public LifecycleTest {
 public:
  void SetUp() override {
    LifecycleTest::SetUp();
    ASSERT_EQ(create(10, "X10$,%"), ORD_OK);
  }

  // The value of the note kName in the closed dataset `name` ("" when it
  // has none); fails the test when the dataset does not open.
  std::string stored_note(const std::string& name = "ds") {
    int16_t h = 0;
    EXPECT_EQ(open(base(name), h), ORD_OK);
    if (h == 0) return "<not opened>";
    std::array<char, format::kNoteValueBufferSize> out{};
    std::size_t length = 0;
    (void)with_block(h, [&](files::ControlBlock& cb) {
      (void)layout::read_note(cb, kName, out, length);
    });
    EXPECT_EQ(close(h), ORD_OK);
    return std::string(out.data(), length);
  }

  // Marks page 1 changed in the buffer, as a record write would leave it
  // (written at the next flush or close).
  void dirty_page_one(int16_t h) {
    EXPECT_EQ(with_block(h,
                         [](files::ControlBlock& cb) {
                           ASSERT_EQ(engine::load_page(cb, 1), 0);
                           cb.pageBuffer[20] = 0x5A;  // in the free area
                           cb.pageDirty = 1;
                         }),
              ORD_OK);
  }
};

// A call's change costs one write, its log record; the flush marks the
// log with the state it is about to write, writes the changed block into
// the data file and empties the log; a flush with nothing new writes
// nothing.
TEST_F(CloseTest, FlushWritesOnlyWhatChanged) {
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  const Bytes data = read_file(file('D'));
  OrdxHookReset();
  EXPECT_EQ(flush(h), ORD_OK);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 0u);
  dirty_page_one(h);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 1u) << "the log record";
  EXPECT_EQ(read_file(file('D')), data) << "the data file waits";
  EXPECT_GT(std::filesystem::file_size(file('J')), 0u);
  EXPECT_EQ(flush(h), ORD_OK);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 4u)
      << "the mark, the block, the log cut";
  EXPECT_EQ(read_file(file('D'))[20], 0x5A);
  EXPECT_EQ(std::filesystem::file_size(file('J')), 0u);
  EXPECT_EQ(flush(h), ORD_OK);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 4u);
  EXPECT_EQ(close(h), ORD_OK);
  EXPECT_FALSE(exists(file('J'))) << "the close removes the log";
}

// A put commits nothing to the disk; a flush commits the log (and the
// directory entry of a log made since), then the files it wrote into, then
// the log's cut to nothing; a
// close commits the directory it removed the log from; a create and a kill
// commit the directory whose entries they changed.
TEST_F(CloseTest, FlushAndCloseCommitTheFilesAndNothingElseDoes) {
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  OrdxHookReset();
  dirty_page_one(h);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_FILE), 0u);
  EXPECT_EQ(flush(h), ORD_OK);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_FILE), 3u)
      << "the log, the data file, the log's cut";
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_DIRECTORY), 1u) << "the log made";
  dirty_page_one(h);  // the same change again: nothing to log
  EXPECT_EQ(flush(h), ORD_OK);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_FILE), 3u) << "nothing new";
  EXPECT_EQ(close(h), ORD_OK);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_FILE), 3u);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_DIRECTORY), 2u) << "log removed";
  EXPECT_EQ(kill(), ORD_OK);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_DIRECTORY), 3u);
}

// A commit that fails is a disk error: the flush reports it and keeps the
// log; the close reports it, releases all the same and leaves the log,
// which the next open replays; a create that cannot commit its directory
// leaves no dataset; a kill that cannot commit it says so.
TEST_F(CloseTest, FailedCommitsAreReported) {
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  dirty_page_one(h);
  OrdxHookReset();
  OrdxHookFail(ORDX_OP_COMMIT_FILE, 2, 0, 31);
  EXPECT_EQ(flush(h), ORD_DISK_ERROR);
  EXPECT_GT(std::filesystem::file_size(file('J')), 0u) << "the log stays";
  OrdxHookFail(ORDX_OP_COMMIT_FILE, 1, 1, 31);
  EXPECT_EQ(close(h), ORD_DISK_ERROR);
  OrdxHookReset();
  EXPECT_EQ(OrdxOpenFiles(), live_at_setup().files) << "the close released";
  EXPECT_FALSE(exists(file('L')));
  EXPECT_TRUE(exists(file('J')));
  ASSERT_EQ(open(h), ORD_OK) << "the open replays the log";
  EXPECT_FALSE(exists(file('J')));
  EXPECT_EQ(close(h), ORD_OK);
  EXPECT_EQ(read_file(file('D'))[20], 0x5A);
  OrdxHookFail(ORDX_OP_COMMIT_DIRECTORY, 1, 0, 31);
  EXPECT_EQ(kill(), ORD_DOS_ERROR);
  EXPECT_FALSE(exists(file('D'))) << "the files are deleted all the same";
  // A create commits the directory three times: its log's entry at the
  // layout write's checkpoint, the log's removal, and the new files.
  OrdxHookFail(ORDX_OP_COMMIT_DIRECTORY, 3, 0, 31);
  EXPECT_EQ(create(10, "X10$,%"), ORD_DOS_ERROR);
  OrdxHookReset();
  EXPECT_EQ(files_present(), "");
  EXPECT_FALSE(exists(file('J')));
}

TEST_F(CloseTest, ClosedHandleIsRefusedEverywhere) {
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  EXPECT_EQ(close(h), ORD_OK);
  EXPECT_EQ(close(h), ORD_BAD_DATASET_NUMBER);
  EXPECT_EQ(flush(h), ORD_BAD_DATASET_NUMBER);
  EXPECT_EQ(ODXCLOSE(nullptr), ORD_BAD_PARAMETER_VALUE);
  EXPECT_EQ(ODXFLUSH(nullptr), ORD_BAD_PARAMETER_VALUE);
  const int16_t zero = 0;
  EXPECT_EQ(ODXCLOSE(&zero), ORD_BAD_DATASET_NUMBER);
}

TEST_F(CloseTest, HandleIsHonouredOnlyForTheTaskThatOpened) {
  SetCurrentTask(0x0A0A);
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  SetCurrentTask(0x0B0B);
  EXPECT_EQ(flush(h), ORD_BAD_DATASET_NUMBER);
  EXPECT_EQ(close(h), ORD_BAD_DATASET_NUMBER);
  SetCurrentTask(0x0A0A);
  EXPECT_EQ(close(h), ORD_OK);
}

TEST_F(CloseTest, KillIsRefusedWhileOpenAndWorksAfterClose) {
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  EXPECT_EQ(kill(), ORD_ACCESS_DENIED);
  EXPECT_EQ(files_present(), "DFML");
  EXPECT_EQ(close(h), ORD_OK);
  EXPECT_EQ(kill(), ORD_OK);
  EXPECT_EQ(files_present(), "");
}

TEST_F(CloseTest, KillReportsMissingFilesAndLeavesNoLockFile) {
  std::filesystem::remove(file('F'));
  EXPECT_EQ(kill(), ORD_DOS_ERROR);
  EXPECT_EQ(files_present(), "");
  EXPECT_EQ(kill(base("none")), ORD_DOS_ERROR);
  EXPECT_EQ(files_present("none"), "");
  EXPECT_EQ(kill(std::string("")), ORD_DOS_ERROR);
  EXPECT_EQ(ODXKILL(0), ORD_DOS_ERROR);
}

// A call whose log record cannot be written fails with 14 and changes
// nothing; the close that follows has nothing to write.
TEST_F(CloseTest, FailedLogWriteGives14AndChangesNothing) {
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  const Bytes map = read_file(file('M'));
  OrdxHookFail(ORDX_OP_LWRITE, 1, 1, 5);  // every write from now on
  EXPECT_EQ(with_block(h,
                       [](files::ControlBlock& cb) {
                         EXPECT_EQ(layout::write_note(cb, kName, kValue), 0);
                       }),
            ORD_DISK_ERROR);
  OrdxHookReset();
  EXPECT_EQ(close(h), ORD_OK);
  EXPECT_FALSE(exists(file('L')));
  EXPECT_FALSE(exists(file('J')));
  EXPECT_EQ(read_file(file('M')), map);
  EXPECT_EQ(stored_note(), "");  // opens again; nothing was written
}

// Changes of a call still in progress at the close are logged with it;
// when that record fails, the call's changes go, and what earlier calls
// committed still reaches the files.
TEST_F(CloseTest, FailedLogWriteAtCloseKeepsWhatEarlierCallsCommitted) {
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  dirty_page_one(h);
  {
    // Left attached with the note in the header copy only.
    exports::FrameLock lock;
    files::ControlBlock* cb = attach_dataset(static_cast<uint16_t>(h));
    ASSERT_NE(cb, nullptr);
    ASSERT_EQ(layout::write_note(*cb, kName, kValue), 0);
  }
  OrdxHookReset();
  OrdxHookFail(ORDX_OP_LWRITE, 1, 0, 5);  // the close's log record, once
  EXPECT_EQ(close(h), ORD_DISK_ERROR);
  OrdxHookReset();
  EXPECT_FALSE(exists(file('L')));
  EXPECT_FALSE(exists(file('J')));
  EXPECT_EQ(read_file(file('D'))[20], 0x5A) << "the earlier call";
  EXPECT_EQ(stored_note(), "");
}

// A close that cannot write its changes into the files gives 14, releases
// the dataset and leaves the log; the next open replays it.
TEST_F(CloseTest, FailedWriteAtCloseLeavesTheLogForTheNextOpen) {
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  ASSERT_EQ(with_block(h,
                       [](files::ControlBlock& cb) {
                         EXPECT_EQ(layout::write_note(cb, kName, kValue), 0);
                       }),
            ORD_OK);
  OrdxHookFail(ORDX_OP_LLSEEK, 1, 1, 5);
  EXPECT_EQ(close(h), ORD_DISK_ERROR);
  OrdxHookReset();
  EXPECT_FALSE(exists(file('L')));
  EXPECT_TRUE(exists(file('J')));
  EXPECT_EQ(stored_note(), kValue);
  EXPECT_FALSE(exists(file('J')));
}

TEST_F(CloseTest, WepClosesTheCallingTasksDatasetsOnly) {
  ASSERT_EQ(create(base("other"), 10, "%"), ORD_OK);
  EXPECT_NE(exports::ordinal_function(ORDXMGR_ORD_CLOSE_TASK_DATASETS),
            nullptr);
  SetCurrentTask(0x0B0B);
  int16_t theirs = 0;
  ASSERT_EQ(open(base("other"), theirs), ORD_OK);
  SetCurrentTask(0x0A0A);
  int16_t mine = 0;
  ASSERT_EQ(open(mine), ORD_OK);
  EXPECT_EQ(WEP(0), 1);
  EXPECT_FALSE(exists(file('L')));
  EXPECT_TRUE(exists(file('L', "other")));
  SetCurrentTask(0x0B0B);
  EXPECT_EQ(close(theirs), ORD_BAD_DATASET_NUMBER);  // dropped from the table
  exports::FrameLock lock;
  EXPECT_EQ(release_every_dataset(), 0);  // what unload does
  EXPECT_FALSE(exists(file('L', "other")));
}

TEST_F(CloseTest, ProcessThatExitsWithoutClosingLeavesItsDatasetsWritten) {
  // The close at exit is an ELF destructor of the frame's load and unload.
  ASSERT_EQ(exports::library_release_routine(), &release_dataset);
  const int status = run_in_child([&] {
    int16_t h = 0;
    if (open(h) != ORD_OK) return 1;
    exports::FrameLock lock;
    files::ControlBlock* cb = attach_dataset(static_cast<uint16_t>(h));
    if (cb == nullptr || layout::write_note(*cb, kName, kValue) != 0) return 2;
    std::exit(0);  // attached, header dirty, not closed
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(exists(file('L')));
  EXPECT_EQ(stored_note(), kValue);
}

TEST_F(CloseTest, KilledProcessLeavesADatasetThatOpens) {
  const int status = run_in_child([&] {
    int16_t h = 0;
    if (open(h) != ORD_OK) return 1;
    std::raise(SIGKILL);
    return 2;
  });
  EXPECT_EQ(status, -1);
  EXPECT_TRUE(exists(file('L')));  // stale: nobody holds it
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  EXPECT_EQ(close(h), ORD_OK);
  EXPECT_EQ(files_present(), "DFM");
}

}  // namespace
}  // namespace recmgr::lifecycle
