// Tests of the calling thread's task: the process's own task by default, a
// task set for one thread only, and the return to the own task; the
// process identity that tells a forked child from its parent.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

#include "include/ordxhost.h"
#include "platform/dos.h"

namespace {

// Runs GetCurrentTask on a fresh thread, first calling SetCurrentTask(set_first) unless it is 0.
// The join before returning keeps the by-reference capture of `seen` valid.
uint16_t task_in_new_thread(uint16_t set_first) {
  uint16_t seen = 0;
  std::thread worker([&] {
    if (set_first != 0) SetCurrentTask(set_first);
    seen = GetCurrentTask();
  });
  worker.join();
  return seen;
}

TEST(Tasks, EveryThreadStartsInTheProcessTask) {
  const uint16_t own = GetCurrentTask();
  EXPECT_NE(own, 0);
  EXPECT_EQ(GetCurrentTask(), own);
  EXPECT_EQ(task_in_new_thread(0), own);
}

TEST(Tasks, SetTaskAppliesToTheCallingThreadOnly) {
  const uint16_t own = GetCurrentTask();
  // Picks a value that differs from own: 0x1234, or 0x4321 if own happens to be 0x1234.
  const uint16_t other = own == 0x1234 ? 0x4321 : 0x1234;
  EXPECT_EQ(task_in_new_thread(other), other);
  EXPECT_EQ(GetCurrentTask(), own) << "the main thread keeps its task";

  SetCurrentTask(other);
  EXPECT_EQ(GetCurrentTask(), other);
  EXPECT_EQ(task_in_new_thread(0), own) << "a new thread is not affected";
  SetCurrentTask(0);
  EXPECT_EQ(GetCurrentTask(), own) << "0 returns to the process's task";
}

// Each thread sets its own task and then reads it 1000 times while the other thread runs. Any
// other value makes it return early, leaving its `seen` at 0 so the checks fail.
TEST(Tasks, TwoThreadsSeeTheirOwnTasksAtOnce) {
  uint16_t seen_a = 0;
  uint16_t seen_b = 0;
  std::thread a([&] {
    SetCurrentTask(0x0101);
    for (int i = 0; i < 1000; ++i) {
      if (GetCurrentTask() != 0x0101) return;
    }
    seen_a = GetCurrentTask();
  });
  std::thread b([&] {
    SetCurrentTask(0x0202);
    for (int i = 0; i < 1000; ++i) {
      if (GetCurrentTask() != 0x0202) return;
    }
    seen_b = GetCurrentTask();
  });
  a.join();
  b.join();
  EXPECT_EQ(seen_a, 0x0101);
  EXPECT_EQ(seen_b, 0x0202);
}

TEST(Tasks, OneThreadCanSwitchBetweenTasks) {
  const uint16_t own = GetCurrentTask();
  // 0xFFFF covers the top of the 16-bit range, and the second 7 checks switching back to a task
  // already used.
  for (uint16_t task : {uint16_t{7}, uint16_t{0xFFFF}, uint16_t{7}}) {
    SetCurrentTask(task);
    EXPECT_EQ(GetCurrentTask(), task);
  }
  SetCurrentTask(0);
  EXPECT_EQ(GetCurrentTask(), own);
}

TEST(Tasks, ForkedChildHasItsOwnProcessIdentity) {
  const uint32_t parent = DosProcessId();
  EXPECT_EQ(DosProcessId(), parent);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The child's id must differ from the parent's and match getpid(), so it is not a value
    // carried over from before the fork.
    const bool own = DosProcessId() != parent &&
                     DosProcessId() == static_cast<uint32_t>(getpid());
    _exit(own ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
