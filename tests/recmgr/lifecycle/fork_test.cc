// tests/recmgr/lifecycle/fork_test.cc - datasets of a process that forks:
// a child that lives on while its parent grows, flushes, closes and
// reopens a dataset gets in the way of none of it, and a child that ends
// normally, whatever it calls on its way out, writes nothing into the
// files of a dataset its parent holds open with changes not yet flushed.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "include/ordxmgr.h"
#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::lifecycle {
namespace {

using recmgr::testing::Bytes;
using recmgr::testing::HostText;
using records::testing::GetResult;
using records::testing::RecordsTest;
using records::testing::RecordVar;

// A secondary key on field 1, the record's data in field 2.
constexpr const char* kLayout = "X10$,$";
constexpr uint32_t kValueAt = 0;
constexpr uint32_t kDataAt = 4;
constexpr uint32_t kRecordSize = 8;

using Records = std::map<std::string, std::string>;  // key: value|data

class ForkTest : public RecordsTest {
 public:
  // Puts record `i`: 150 to 900 bytes, so that the dataset (growing a page
  // at a time) grows every few puts. Returns the put's code.
  int put_numbered(int16_t ds, int i) {
    const std::string key = "k" + std::to_string(1000 + i);
    const std::string value = i % 3 == 0 ? "" : "v" + std::to_string(i % 7);
    const std::string data(static_cast<std::size_t>(150 + (i * 37) % 750),
                           static_cast<char>('a' + i % 26));
    RecordVar var(kRecordSize, {kValueAt, kDataAt});
    var.set_string(kValueAt, value);
    var.set_string(kDataAt, data);
    const int rc = put(ds, key, var);
    if (rc == 0) expected_[key] = value + "|" + data;
    return rc;
  }

  // Every record of the open dataset, walked forwards.
  static Records walk(int16_t ds) {
    Records got;
    EXPECT_EQ(bof(ds, 0), 0);
    RecordVar var(kRecordSize, {kValueAt, kDataAt});
    for (;;) {
      const GetResult r = get(ds, 0, ORD_GET_NEXT | ORD_WITH_RECORD, "", &var);
      if (r.code != 0) {
        EXPECT_EQ(r.code, ORD_NOT_FOUND);
        break;
      }
      got[r.found] = var.string_at(kValueAt) + "|" + var.string_at(kDataAt);
    }
    return got;
  }

  // Every file of the dataset that exists, with its bytes.
  std::map<char, Bytes> dataset_files() const {
    std::map<char, Bytes> all;
    for (char letter : {'D', 'F', 'M', 'L', 'J'}) {
      if (exists(file(letter))) all[letter] = read_file(file(letter));
    }
    return all;
  }

  // Opens the closed dataset, compares its records with those put, closes
  // it and runs the checker.
  void expect_every_record() {
    int16_t ds = 0;
    ASSERT_EQ(open(ds), 0);
    EXPECT_EQ(walk(ds), expected_);
    EXPECT_EQ(close(ds), 0);
    EXPECT_EQ(check(), "");
    EXPECT_FALSE(exists(file('J')));
    EXPECT_FALSE(exists(file('L')));
  }

  Records expected_;
};

// The child inherits the parent's descriptors and, with them, its locks
// on the open files; it drops its copies when it first runs. Once it has
// run (it says so through a pipe; the moment before is the next test's),
// the parent grows its files many times over, flushes, closes and opens
// again while the child still lives, and every call succeeds.
TEST_F(ForkTest, LiveChildDoesNotHinderItsParentsDataset) {
  ASSERT_EQ(create(10, kLayout), 0);
  const int64_t created_size = file_size(file('D'));
  int16_t ds = 0;
  ASSERT_EQ(open(ds), 0);
  ASSERT_EQ(put_numbered(ds, 0), 0);

  int release[2];
  int ready[2];
  ASSERT_EQ(pipe(release), 0);
  ASSERT_EQ(pipe(ready), 0);
  std::fflush(nullptr);  // no output of the parent's written twice
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(release[1]);
    const char up = 1;
    char byte = 0;
    const bool told = ::write(ready[1], &up, 1) == 1;
    const ssize_t got = ::read(release[0], &byte, 1);
    _exit(told && got == 1 ? 0 : 1);
  }
  ::close(release[0]);
  ::close(ready[1]);
  char up = 0;
  ASSERT_EQ(::read(ready[0], &up, 1), 1) << "the child runs";
  ::close(ready[0]);

  for (int i = 1; i < 80; ++i) ASSERT_EQ(put_numbered(ds, i), 0) << i;
  EXPECT_EQ(flush(ds), 0);
  const int64_t flushed_size = file_size(file('D'));
  EXPECT_GE(flushed_size, 10 * created_size) << "the files grew in steps";
  EXPECT_EQ(close(ds), 0);
  EXPECT_FALSE(exists(file('L')));
  ASSERT_EQ(open(ds), 0) << "the child holds nothing of the closed files";
  for (int i = 80; i < 160; ++i) ASSERT_EQ(put_numbered(ds, i), 0) << i;
  EXPECT_GT(file_size(file('J')), 0);
  EXPECT_EQ(flush(ds), 0);
  EXPECT_GT(file_size(file('D')), flushed_size);
  EXPECT_EQ(close(ds), 0);

  const char go = 1;
  EXPECT_EQ(::write(release[1], &go, 1), 1);
  ::close(release[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  expect_every_record();
}

// Keeps the process on the processor it runs on while it lives.
class OneProcessor {
 public:
  OneProcessor() {
    if (sched_getaffinity(0, sizeof was_, &was_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ok_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OneProcessor() {
    if (ok_) (void)sched_setaffinity(0, sizeof was_, &was_);
  }
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;
  bool ok() const { return ok_; }

 private:
  cpu_set_t was_{};
  bool ok_ = false;
};

// The child drops its copies of the parent's descriptors (and with them
// the share locks they carry) when it first runs, which may come after the
// parent has gone on: pinned to one processor, the parent runs on from the
// fork before the child is scheduled. A close and an open right after the
// fork must not find the dataset held by the child all the same.
TEST_F(ForkTest, CloseAndOpenRightAfterTheForkAreNotHinderedByTheChild) {
  ASSERT_EQ(create(10, kLayout), 0);
  const OneProcessor pinned;
  ASSERT_TRUE(pinned.ok());
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int16_t ds = 0;
    ASSERT_EQ(open(ds), 0);
    ASSERT_EQ(put_numbered(ds, round), 0);
    ASSERT_EQ(flush(ds), 0);  // the close has nothing to wait for
    int release[2];
    ASSERT_EQ(pipe(release), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      char byte = 0;
      _exit(::read(release[0], &byte, 1) == 1 ? 0 : 1);
    }
    const int closed = close(ds);
    const bool lock_left = exists(file('L'));
    const bool log_left = exists(file('J'));
    int16_t again = 0;
    const int reopened = open(again);
    const char go = 1;
    EXPECT_EQ(::write(release[1], &go, 1), 1);
    ::close(release[0]);
    ::close(release[1]);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(lock_left) << "the close leaves the lock file";
    EXPECT_FALSE(log_left) << "the close leaves the log";
    EXPECT_EQ(reopened, 0) << "the child holds the dataset";
    if (reopened == 0) {
      EXPECT_EQ(close(again), 0);
    }
    if (::testing::Test::HasFailure()) break;
  }
  expect_every_record();
}

// The child ends with exit (the library's close at process exit runs) after
// the calls of its case. The parent's dataset has puts in its log that
// the files lack yet; none of its files (log and lock file included)
// changes by a byte, and the parent's later calls all succeed.
TEST_F(ForkTest, ChildThatExitsWritesNothingIntoItsParentsDataset) {
  struct Case {
    const char* name;
    uint16_t parent_task;  // 0: the process's own task
    // What the child calls before it exits; its exit status is 0 when the
    // calls gave what the case expects.
    int (*child)(ForkTest& t, int16_t ds);
  };
  const Case cases[] = {
      {"exits", 0, [](ForkTest&, int16_t) { return 0; }},
      {"calls the unload entry first", 0,
       [](ForkTest&, int16_t) { return WEP(0) == 1 ? 0 : 1; }},
      // The thread keeps the task it was given across the fork, so the
      // handle table honours the parent's handle in the child.
      {"flushes and closes with the parent's task", 0x0A0A,
       [](ForkTest&, int16_t ds) {
         (void)ODXFLUSH(&ds);
         (void)ODXCLOSE(&ds);
         return WEP(0) == 1 ? 0 : 1;
       }},
      {"puts with the parent's task", 0x0A0A,
       [](ForkTest& t, int16_t ds) {
         (void)t.put_numbered(ds, 500);
         (void)ODXDELETE(&ds, HostText("k1001").get());
         return 0;
       }},
      {"opens the dataset, refused", 0,
       [](ForkTest& t, int16_t) {
         int16_t other = 0;
         return t.open(other) == ORD_ACCESS_DENIED ? 0 : 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir());
    std::filesystem::create_directories(dir());
    expected_.clear();
    SetCurrentTask(c.parent_task);
    ASSERT_EQ(create(10, kLayout), 0);
    int16_t ds = 0;
    ASSERT_EQ(open(ds), 0);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(put_numbered(ds, i), 0);
    ASSERT_EQ(flush(ds), 0);
    for (int i = 30; i < 45; ++i) ASSERT_EQ(put_numbered(ds, i), 0);
    ASSERT_EQ(del(ds, "k1002"), 0);
    expected_.erase("k1002");
    const std::map<char, Bytes> before = dataset_files();
    ASSERT_GT(before.count('J'), 0u) << "changes wait in the log";
    ASSERT_GT(before.count('L'), 0u);

    std::fflush(nullptr);  // the child's exit flushes its copies
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) std::exit(c.child(*this, ds));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const std::map<char, Bytes> after = dataset_files();
    EXPECT_EQ(after.size(), before.size()) << "a file came or went";
    for (const auto& [letter, bytes] : before) {
      EXPECT_TRUE(after.count(letter) != 0 && after.at(letter) == bytes)
          << "the child changed .OX" << letter;
    }

    EXPECT_EQ(walk(ds), expected_);
    for (int i = 45; i < 60; ++i) ASSERT_EQ(put_numbered(ds, i), 0);
    EXPECT_EQ(close(ds), 0);
    SetCurrentTask(0);
    expect_every_record();
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace recmgr::lifecycle
