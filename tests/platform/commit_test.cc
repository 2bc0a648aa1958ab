// Tests of committing files and directories to the disk: the answers for
// good and bad arguments, ORDX_SYNC=off, and the fault hooks.
#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/test_hooks.h"
#include "tests/platform/file_fixture.h"

namespace {

class Commit : public ordx_test::FileTest {
 protected:
  void TearDown() override {
    unsetenv("ORDX_SYNC");
    FileTest::TearDown();
  }
};

TEST_F(Commit, OpenFilesAndDirectoriesCommitAndBadOnesAreRefused) {
  write_text("f", "bytes");
  const HFILE file = _lopen(path("f").c_str(), OF_READWRITE);
  ASSERT_GT(file, 0);
  const HFILE reader = _lopen(path("f").c_str(), OF_READ);
  ASSERT_GT(reader, 0);
  EXPECT_EQ(DosCommitFile(file), 0);
  EXPECT_EQ(DosCommitFile(reader), 0) << "a read-only handle commits too";
  for (const HFILE bad : {0, -1, 32767}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(DosCommitFile(bad), DOS_ERROR_INVALID_HANDLE);
  }
  EXPECT_EQ(DosCommitDirectory(dir().c_str()), 0);
  EXPECT_EQ(DosCommitDirectory(""), 0) << "the current directory";
  EXPECT_EQ(DosCommitDirectory(path("missing").c_str()),
            DOS_ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(DosExtendedError(), DOS_ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(_lclose(reader), 0);
  EXPECT_EQ(_lclose(file), 0);
}

// With ORDX_SYNC=off nothing reaches the disk, but a bad handle is still a
// bad handle.
TEST_F(Commit, SyncOffAnswersWithoutSyncing) {
  write_text("f", "bytes");
  const HFILE file = _lopen(path("f").c_str(), OF_READWRITE);
  ASSERT_GT(file, 0);
  setenv("ORDX_SYNC", "off", 1);
  EXPECT_EQ(DosCommitFile(file), 0);
  EXPECT_EQ(DosCommitFile(32767), DOS_ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosCommitDirectory(dir().c_str()), 0);
  EXPECT_EQ(_lclose(file), 0);
}

TEST_F(Commit, HooksCountAndFailCommits) {
  write_text("f", "bytes");
  const HFILE file = _lopen(path("f").c_str(), OF_READWRITE);
  ASSERT_GT(file, 0);
  OrdxHookFail(ORDX_OP_COMMIT_FILE, 2, 0, DOS_ERROR_GEN_FAILURE);
  EXPECT_EQ(DosCommitFile(file), 0);
  EXPECT_EQ(DosCommitFile(file), DOS_ERROR_GEN_FAILURE);
  EXPECT_EQ(DosExtendedError(), DOS_ERROR_GEN_FAILURE);
  EXPECT_EQ(DosCommitFile(file), 0) << "the hook failed one call only";
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_FILE), 3u);
  EXPECT_EQ(OrdxHookInjected(ORDX_OP_COMMIT_FILE), 1u);
  OrdxHookFail(ORDX_OP_COMMIT_DIRECTORY, 1, 0, DOS_ERROR_GEN_FAILURE);
  EXPECT_EQ(DosCommitDirectory(dir().c_str()), DOS_ERROR_GEN_FAILURE);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_DIRECTORY), 1u);
  EXPECT_EQ(_lclose(file), 0);
}

}  // namespace
