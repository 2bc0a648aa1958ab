// tests/recmgr/lifecycle/open_race_slow_test.cc - two processes opening and
// closing one dataset in a loop: whichever loses a race is told the dataset
// is open elsewhere (3), which a caller retries, never that its lock file
// cannot be made (13); and opens racing another process that kills and
// creates the dataset again and again, which never see a half-made or
// half-deleted dataset as a damaged one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>

#include "include/ordxmgr.h"
#include "tests/recmgr/lifecycle/lifecycle_fixture.h"

namespace recmgr::lifecycle {
namespace {

using testing::LifecycleTest;

constexpr auto kRunTime = std::chrono::milliseconds(1500);

class OpenRaceTest : public LifecycleTest {
 public:
  // Opens and closes the dataset until kRunTime has passed; returns how
  // many times each open code came.
  std::map<int, int> open_and_close_in_a_loop() const {
    std::map<int, int> codes;
    const auto end = std::chrono::steady_clock::now() + kRunTime;
    while (std::chrono::steady_clock::now() < end) {
      int16_t h = 0;
      const int rc = open(h);
      ++codes[rc == ORD_DOS_ERROR ? 100000 + diagnostic() : rc];
      if (rc == ORD_OK) {
        const int closed = close(h);
        if (closed != ORD_OK) ++codes[1000 + closed];
      }
    }
    return codes;
  }
};

TEST_F(OpenRaceTest, TheLoserOfARaceIsToldTheDatasetIsOpenElsewhere) {
  ASSERT_EQ(create(), ORD_OK);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child reports through its exit status: 0 when every open gave 0
    // or 3 and every close 0.
    const std::map<int, int> codes = open_and_close_in_a_loop();
    for (const auto& [code, count] : codes) {
      if (code != ORD_OK && code != ORD_ACCESS_DENIED) _exit(1);
    }
    _exit(0);
  }
  const std::map<int, int> codes = open_and_close_in_a_loop();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child met another code";
  for (const auto& [code, count] : codes) {
    EXPECT_TRUE(code == ORD_OK || code == ORD_ACCESS_DENIED)
        << "code " << code << " came " << count << " times";
  }
  EXPECT_GT(codes.count(ORD_OK), 0u);
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK) << "nothing is left held";
  EXPECT_EQ(close(h), ORD_OK);
  EXPECT_EQ(check(), "");
}

// While a child kills and creates the dataset in a loop, each open finds a
// whole dataset (0), is told to try again (3) because the files came or
// went under it, or finds no data file when it starts (13 with diagnostic
// 1002: there is no dataset then). Never 14, a damaged header or map (8),
// or a map file that "cannot be opened": a half-made dataset is none of
// those.
TEST_F(OpenRaceTest, AnOpenRacingKillAndCreateIsToldToTryAgain) {
  ASSERT_EQ(create(), ORD_OK);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const auto end = std::chrono::steady_clock::now() + kRunTime;
    while (std::chrono::steady_clock::now() < end) {
      (void)kill();
      (void)create();
    }
    _exit(0);
  }
  const std::map<int, int> codes = open_and_close_in_a_loop();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  constexpr int kNoDataFile = 100000 + ORD_DIAG_DATA_MISSING_BASE + 2;
  int opened = 0;
  for (const auto& [code, count] : codes) {
    EXPECT_TRUE(code == ORD_OK || code == ORD_ACCESS_DENIED ||
                code == kNoDataFile)
        << "code " << code << " came " << count << " times";
    if (code == ORD_OK) opened += count;
  }
  EXPECT_GT(opened, 0) << "the race never let an open through";
  // Whatever the child's last call left, nothing stays held or half made:
  // a kill clears the name and a create and an open work again.
  const int killed = kill();
  EXPECT_TRUE(killed == ORD_OK || killed == ORD_DOS_ERROR) << killed;
  EXPECT_EQ(files_present(), "");
  ASSERT_EQ(create(), ORD_OK);
  int16_t h = 0;
  ASSERT_EQ(open(h), ORD_OK);
  EXPECT_EQ(close(h), ORD_OK);
  EXPECT_EQ(check(), "");
}

}  // namespace
}  // namespace recmgr::lifecycle
