// tests/recmgr/lifecycle/fork_threads_test.cc - a fork while other threads
// of the process are inside exports: the child's calls of both libraries
// and of the platform all return and it exits by itself, and the calls that
// were running in the parent complete.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "include/lexorn.h"
#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "strkit/common/export_lock.h"
#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::lifecycle {
namespace {

using recmgr::testing::HostText;
using records::testing::kPeopleLayout;
using records::testing::Person;
using records::testing::RecordsTest;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kRounds = 30;
// A child that has not exited by then is taken to hang: its alarm ends it,
// and the parent kills one that outlives a longer bound still.
constexpr unsigned kChildAlarmSeconds = 10;
constexpr auto kChildBound = std::chrono::seconds(30);
// How long a stalled thread stays inside its call after the fork began.
constexpr auto kStallAfterFork = milliseconds(100);
constexpr auto kWaitBound = std::chrono::seconds(10);

// A layout of the toolkit and what its queries answer.
constexpr char kKitLayout[] = "%R2A3!$*10";
constexpr int16_t kKitItems = 8;

// Forks the process has entered, counted by a handler that runs first at
// every fork: registered after the platform's, and prepare handlers run
// last registered first, so it runs before any lock is taken for the fork.
std::atomic<int> g_forks_entered{0};

void count_fork_entered() { g_forks_entered.fetch_add(1); }

void watch_forks() {
  static const int registered =
      pthread_atfork(count_fork_entered, nullptr, nullptr);
  ASSERT_EQ(registered, 0);
}

// Waits (polling) until `done` holds or kWaitBound passes; returns `done()`.
template <typename Done>
bool wait_until(Done done) {
  const Clock::time_point end = Clock::now() + kWaitBound;
  while (!done() && Clock::now() < end) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  return done();
}

// Holds the first thread to reach it, once armed, until the next fork has
// begun and kStallAfterFork longer: when fork() is entered that thread is
// inside its call for certain, and without fork handlers the process would
// be copied while it still is.
class Stall {
 public:
  void arm() {
    forks_at_arm_ = g_forks_entered.load();
    inside_.store(false);
    armed_.store(true);
  }
  // Returns at once unless armed; disarms.
  void reach() {
    if (!armed_.exchange(false)) return;
    inside_.store(true);
    (void)wait_until([&] { return g_forks_entered.load() > forks_at_arm_; });
    std::this_thread::sleep_for(kStallAfterFork);
  }
  // Whether a thread has reached it since it was armed (waits for one).
  bool wait_inside() const {
    return wait_until([&] { return inside_.load(); });
  }

 private:
  std::atomic<bool> armed_{false};
  std::atomic<bool> inside_{false};
  int forks_at_arm_ = 0;
};

// The file observer: stalls the thread that makes a write.
void stall_in_write(void* context, const OrdxFileEvent* event) {
  if (event->kind == ORDX_FILE_WRITE) static_cast<Stall*>(context)->reach();
}

// How a forked child ended: "exit N", "signal N", or "hung" when it had not
// ended after kChildBound (it is then killed).
std::string wait_for_child(pid_t pid) {
  const Clock::time_point end = Clock::now() + kChildBound;
  int status = 0;
  for (;;) {
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (got < 0) return "lost";
    if (Clock::now() >= end) {
      ::kill(pid, SIGKILL);
      (void)waitpid(pid, &status, 0);
      return "hung";
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    return "signal " + std::to_string(signal) +
           (signal == SIGALRM ? " (hung)" : "");
  }
  return "status " + std::to_string(status);
}

// Calls of the toolkit: 0 when they answer as they should.
int kit_calls() {
  const HostText layout(kKitLayout);
  if (SS_ITEMCOUNT(layout.get()) != kKitItems) return 1;
  const int16_t item = kKitItems;
  const HSTR type = SS_ITEMTYPE(layout.get(), &item);
  const std::string text = recmgr::testing::text_of(type);
  HostStrFree(type);
  return text == "$*10" ? 0 : 2;
}

// Calls of the platform's tables: 0 when they answer as they should.
int platform_calls() {
  const uint16_t block = GlobalAlloc(GHND, 64);
  auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
  if (bytes == nullptr || bytes[63] != 0) return 1;
  (void)GlobalUnlock(block);
  if (GlobalFree(block) != 0) return 2;
  const HSTR s = HostStrNew("child", 5);
  const bool ok = s != 0 && HostStrLen(s) == 5 && HostStrSet(s, "c", 1) == 0;
  HostStrFree(s);
  return ok ? 0 : 3;
}

class ForkThreadsTest : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    watch_forks();
  }
  void TearDown() override {
    OrdxHookObserveFiles(nullptr, nullptr);
    RecordsTest::TearDown();
  }

 public:
  // What a forked child calls, on a dataset `name` of its own, before it
  // exits: every library and table the parent's threads were using at the
  // fork. Returns 0 when every call answered as it should, else the step
  // that did not. An alarm ends a child that hangs.
  int child_calls(const std::string& name) {
    alarm(kChildAlarmSeconds);
    OrdxHookObserveFiles(nullptr, nullptr);  // the hooks' mutex
    if (const int rc = platform_calls(); rc != 0) return 10 + rc;
    if (const int rc = kit_calls(); rc != 0) return 20 + rc;
    if (create(10, kPeopleLayout, name) != ORD_OK) return 31;
    int16_t ds = 0;
    if (open(ds, name) != ORD_OK) return 32;
    Person ann("ann", 40, "Oslo");
    if (put(ds, "ann", ann) != ORD_OK) return 33;
    Person got;
    const int found = get(ds, 0, ORD_GET_EQUAL, "ann", &got).code;
    if (found != ORD_OK || got.city() != "Oslo") return 34;
    return close(ds) == ORD_OK ? 0 : 35;
  }

  // Forks; the child runs child_calls on dataset `name` and exits with its
  // result. Returns the child's pid (-1 when the fork failed).
  pid_t fork_child(const std::string& name) {
    std::fflush(nullptr);  // no output of the parent's written twice
    const pid_t pid = fork();
    if (pid == 0) _exit(child_calls(name));
    return pid;
  }
};

// At every fork one thread is inside ODXPUT (stalled in a write of it, with
// the frame lock and the hooks' mutex held) and another holds the toolkit's
// lock as an SS_ export does for its call. The fork waits for both to let
// go; the child's calls all return, and so do the parent's.
TEST_F(ForkThreadsTest, ChildOfAForkDuringExportsCallsEveryLibrary) {
  int16_t ds = make(10, kPeopleLayout);
  Stall in_put;
  Stall in_kit;
  OrdxHookObserveFiles(stall_in_write, &in_put);
  std::vector<std::string> put_keys;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string key = "p" + std::to_string(100 + round);
    in_put.arm();
    in_kit.arm();
    int put_rc = -1;
    std::thread putter([&] {
      Person p(key, static_cast<int16_t>(round), "Rome");
      put_rc = put(ds, key, p);
    });
    std::thread kit([&] {
      const strkit::common::ExportLock lock;
      in_kit.reach();
    });
    const bool inside = in_put.wait_inside() && in_kit.wait_inside();
    const pid_t pid = inside ? fork_child("child" + std::to_string(round)) : -1;
    putter.join();
    kit.join();
    ASSERT_TRUE(inside) << "a thread never got inside its call";
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_for_child(pid), "exit 0");
    EXPECT_EQ(put_rc, ORD_OK);
    if (put_rc == ORD_OK) put_keys.push_back(key);
    if (HasFailure()) break;
  }
  OrdxHookObserveFiles(nullptr, nullptr);
  EXPECT_EQ(index_of(ds, 0), put_keys);
  EXPECT_EQ(close(ds), ORD_OK);
  EXPECT_EQ(check(), "");
}

// The hammering of one kind of call, on its own thread: returns the number
// of calls that answered wrongly.
using Hammer = int (*)(int16_t ds, int thread, int n);

int hammer_records(int16_t ds, int thread, int n) {
  const std::string key =
      "h" + std::to_string(thread) + "-" + std::to_string(n % 50);
  Person p(key, static_cast<int16_t>(n % 1000), "Lima");
  if (RecordsTest::put(ds, key, p) != ORD_OK) return 1;
  Person got;
  const int found = RecordsTest::get(ds, 0, ORD_GET_EQUAL, key, &got).code;
  return found == ORD_OK && got.age() == n % 1000 ? 0 : 1;
}

int hammer_kit(int16_t, int, int) {
  // A long layout keeps each call inside the toolkit's lock a while.
  static const std::string long_layout = [] {
    std::string l;
    for (int i = 0; i < 3000; ++i) l += kKitLayout;
    return l;
  }();
  const HostText layout(long_layout);
  const bool ok = SS_ITEMCOUNT(layout.get()) == 3000 * kKitItems;
  return (ok ? 0 : 1) + kit_calls();
}

int hammer_platform(int16_t, int, int) { return platform_calls(); }

// Threads call exports of both libraries and the platform's tables without
// pause while the test's thread, between its own calls, forks again and
// again. Each child's calls return and it exits; no hammered call fails.
TEST_F(ForkThreadsTest, ForksBetweenCallsWhileOtherThreadsHammerExports) {
  int16_t ds = make(10, kPeopleLayout);
  const Hammer hammers[] = {hammer_records, hammer_records, hammer_kit,
                            hammer_platform};
  std::atomic<bool> stop{false};
  std::vector<int> wrong(std::size(hammers), 0);
  std::vector<int> calls(std::size(hammers), 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < std::size(hammers); ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; !stop.load(); ++n) {
        wrong[t] += hammers[t](ds, static_cast<int>(t), n);
        calls[t] = n + 1;
      }
    });
  }
  // The first child that did not exit by itself with 0 ends the forks.
  int rounds_done = 0;
  std::string first_wrong;
  while (rounds_done < kRounds && first_wrong.empty()) {
    std::this_thread::sleep_for(milliseconds(5));
    const pid_t pid = fork_child("child" + std::to_string(rounds_done));
    const std::string end = pid > 0 ? wait_for_child(pid) : "no fork";
    if (end != "exit 0") first_wrong = end;
    ++rounds_done;
  }
  stop.store(true);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(first_wrong, "") << "child of round " << rounds_done - 1;
  for (std::size_t t = 0; t < std::size(hammers); ++t) {
    EXPECT_EQ(wrong[t], 0) << "thread " << t;
    EXPECT_GT(calls[t], 0) << "thread " << t;
  }
  EXPECT_EQ(close(ds), ORD_OK);
  EXPECT_EQ(check(), "");
}

}  // namespace
}  // namespace recmgr::lifecycle
