// Tests of a dataset open in another program: every command that opens it
// (or deletes it) says so in one line and exits with status 4, and
// --wait SECONDS tries again until the other program closes it or the time
// is up. The other program is played by a lock held on the lock file, as an
// open dataset's holder holds it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace tools::testing {
namespace {

using Clock = std::chrono::steady_clock;

class BusyDatasetTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ds_ = dataset();
    ASSERT_EQ(ordx({"create", ds_, "--layout", "X8$,%"}).status, 0);
    ASSERT_EQ(ordx({"put", ds_, "k1", "red", "1"}).status, 0);
  }

  void TearDown() override {
    drop_lock();
    ToolTest::TearDown();
  }

  void hold_lock() {
    held_ = ::open(file('L').c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held_, 0);
    ASSERT_EQ(::flock(held_, LOCK_EX | LOCK_NB), 0);
  }

  // Closes the other program's lock file and deletes it, as its close
  // does.
  void drop_lock() {
    if (held_ < 0) return;
    std::filesystem::remove(file('L'));
    ::close(held_);
    held_ = -1;
  }

  std::string ds_;
  int held_ = -1;
};

TEST_F(BusyDatasetTest, EveryCommandGivesStatusFourAndOneLine) {
  hold_lock();
  const std::vector<std::vector<std::string>> commands = {
      {"list", ds_},
      {"get", ds_, "k1"},
      {"put", ds_, "k2", "x", "2"},
      {"delete", ds_, "k1"},
      {"info", ds_},
      {"notes", ds_},
      {"note", ds_, "n"},
      {"export", ds_},
      {"kill", ds_},
      {"check", ds_},
      {"salvage", ds_, ds_ + "-copy"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    const ToolRun r = ordx(args);
    EXPECT_EQ(r.status, 4) << r;
    EXPECT_EQ(r.out, "") << r;
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r;
    EXPECT_NE(r.err.find("is open in another program"), std::string::npos) << r;
    EXPECT_NE(r.err.find("--wait"), std::string::npos) << r;
  }
}

TEST_F(BusyDatasetTest, WaitGivesUpAfterItsTime) {
  hold_lock();
  const auto start = Clock::now();
  const ToolRun r = ordx({"list", ds_, "--wait", "0.4"});
  const auto waited = Clock::now() - start;
  EXPECT_EQ(r.status, 4) << r;
  EXPECT_NE(r.err.find("still open after waiting 0.4 s"), std::string::npos)
      << r;
  EXPECT_GE(waited, std::chrono::milliseconds(400));
}

TEST_F(BusyDatasetTest, WaitOpensOnceTheOtherProgramCloses) {
  // The option may stand before the command too; check reads the files
  // itself and waits the same way.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"get", ds_, "k1", "--wait", "10"}, "k1\tred\t1\n"},
      {{"--wait", "10", "get", ds_, "k1"}, "k1\tred\t1\n"},
      {{"--wait", "10", "check", ds_}, "sound\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[2]);
    hold_lock();
    std::thread closer([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      drop_lock();
    });
    const ToolRun r = ordx(c.args);
    closer.join();
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, c.out) << r;
  }
}

// dump and stat read the files without opening the dataset: they go on,
// with a warning that what they read may be changing.
TEST_F(BusyDatasetTest, DumpAndStatWarnOfALockFile) {
  for (const char* command : {"dump", "stat"}) {
    SCOPED_TRACE(command);
    const ToolRun quiet = ordx({command, ds_});
    EXPECT_EQ(quiet.status, 0) << quiet;
    EXPECT_EQ(quiet.err, "") << quiet;
    hold_lock();
    const ToolRun warned = ordx({command, ds_});
    drop_lock();
    EXPECT_EQ(warned.status, 0) << warned;
    EXPECT_EQ(warned.out, quiet.out);
    EXPECT_EQ(warned.err, "ordx: warning: the lock file " + file('L') +
                              " is present: the dataset may be open in "
                              "another program and changing while it is "
                              "read\n");
  }
}

TEST_F(BusyDatasetTest, WaitTakesSecondsOnly) {
  for (const char* bad : {"-1", "soon"}) {
    const ToolRun r = ordx({"list", ds_, "--wait", bad});
    EXPECT_EQ(r.status, 2) << r;
  }
}

}  // namespace
}  // namespace tools::testing
