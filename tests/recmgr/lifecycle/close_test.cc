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
#include "recmgr/files/header_format.h"
#include "recmgr/exports/library_entry.h"
#include "recmgr/exports/ordinal_table.h"
#include "recmgr/layout/notes.h"
#include "recmgr/layout/notes_format.h"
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
    std::array<char, layout::kNoteValueBufferSize> out{};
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
                           cb.pageBuffer[20] = 0;  // in the free area
                           cb.pageDirty = 1;
                         }),
              ORD_OK);
  }
};

TEST_F(CloseTest, FlushWritesOnlyWhatChanged) {
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  OrdxHookReset();
  EXPECT_EQ(flush(h), ORD_OK);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 0u);
  dirty_page_one(h);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 0u);  // held back by the detach
  EXPECT_EQ(flush(h), ORD_OK);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 1u);  // the page
  EXPECT_EQ(flush(h), ORD_OK);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 1u);
  EXPECT_EQ(close(h), ORD_OK);
}

// Writes reach the disk at a flush and a close, which commit the data,
// first-key and map files; a put commits nothing; a create and a kill
// commit the directory whose entries they changed.
TEST_F(CloseTest, FlushAndCloseCommitTheFilesAndNothingElseDoes) {
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  OrdxHookReset();
  dirty_page_one(h);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_FILE), 0u);
  EXPECT_EQ(flush(h), ORD_OK);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_FILE), 3u);
  EXPECT_EQ(flush(h), ORD_OK) << "earlier writes may still be unsynced";
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_FILE), 6u);
  EXPECT_EQ(close(h), ORD_OK);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_FILE), 9u);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_DIRECTORY), 0u);
  EXPECT_EQ(kill(), ORD_OK);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_DIRECTORY), 1u);
  EXPECT_EQ(create(10, "X10$,%"), ORD_OK);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_DIRECTORY), 2u);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_FILE), 12u);
}

// A commit that fails is a disk error: the flush reports it; the close
// reports it and releases all the same; a create that cannot commit its
// directory leaves no dataset; a kill that cannot commit it says so.
TEST_F(CloseTest, FailedCommitsAreReported) {
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  OrdxHookReset();
  OrdxHookFail(ORDX_OP_COMMIT_FILE, 2, 0, 31);
  EXPECT_EQ(flush(h), ORD_DISK_ERROR);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_FILE), 3u) << "the others commit";
  OrdxHookFail(ORDX_OP_COMMIT_FILE, 1, 1, 31);
  EXPECT_EQ(close(h), ORD_DISK_ERROR);
  OrdxHookReset();
  EXPECT_EQ(OrdxOpenFiles(), live_at_setup().files) << "the close released";
  EXPECT_FALSE(exists("ds.OXL"));
  OrdxHookFail(ORDX_OP_COMMIT_DIRECTORY, 1, 0, 31);
  EXPECT_EQ(kill(), ORD_DOS_ERROR);
  EXPECT_FALSE(exists("ds.OXD")) << "the files are deleted all the same";
  OrdxHookFail(ORDX_OP_COMMIT_DIRECTORY, 1, 0, 31);
  EXPECT_EQ(create(10, "X10$,%"), ORD_DOS_ERROR);
  OrdxHookReset();
  for (const char* file : {"ds.OXD", "ds.OXF", "ds.OXM", "ds.OXL"}) {
    EXPECT_FALSE(exists(file)) << file;
  }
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

TEST_F(CloseTest, FailedHeaderWritesGive14AndCloseStillReleases) {
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  const Bytes map = read_file(file('M'));
  OrdxHookFail(ORDX_OP_LWRITE, 1, 1, 5);  // every write from now on
  EXPECT_EQ(with_block(h,
                       [](files::ControlBlock& cb) {
                         EXPECT_EQ(layout::write_note(cb, kName, kValue), 0);
                       }),
            ORD_DISK_ERROR);
  EXPECT_EQ(close(h), ORD_DISK_ERROR);
  OrdxHookReset();
  EXPECT_FALSE(exists(file('L')));
  EXPECT_EQ(read_file(file('M')), map);
  EXPECT_EQ(stored_note(), "");  // opens again; nothing was written
}

TEST_F(CloseTest, FailedPageWriteAtCloseGives14AndTheHeaderIsStillWritten) {
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  dirty_page_one(h);
  {
    // Left attached with the note in the header copy only: the close
    // writes both.
    exports::FrameLock lock;
    files::ControlBlock* cb = attach_dataset(static_cast<uint16_t>(h));
    ASSERT_NE(cb, nullptr);
    ASSERT_EQ(layout::write_note(*cb, kName, kValue), 0);
  }
  OrdxHookReset();
  OrdxHookFail(ORDX_OP_LWRITE, 1, 0, 5);  // the page, once
  EXPECT_EQ(close(h), ORD_DISK_ERROR);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 3u);  // page, header, map
  OrdxHookReset();
  EXPECT_FALSE(exists(file('L')));
  EXPECT_EQ(stored_note(), kValue);
}

TEST_F(CloseTest, FailedSeekAtCloseGives14AndReleases) {
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  OrdxHookFail(ORDX_OP_LLSEEK, 1, 1, 5);
  EXPECT_EQ(close(h), ORD_DISK_ERROR);
  OrdxHookReset();
  EXPECT_FALSE(exists(file('L')));
  EXPECT_EQ(stored_note(), "");
}

TEST_F(CloseTest, WepClosesTheCallingTasksDatasetsOnly) {
  ASSERT_EQ(create(base("other"), 10, "%"), ORD_OK);
  EXPECT_NE(exports::ordinal_function(ORDXMGR_ORD_CLOSE_TASK_DATASETS), nullptr);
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
