// tests/recmgr/lifecycle/kill_signal_slow_test.cc - a process killed with
// SIGKILL in the middle of its work: a forked child opens a dataset and
// runs puts (new keys and replaces, records from tens of bytes to several
// pages), deletes, note writes and now and then a flush, drawn from a
// fixed seed, and reports through a pipe the index of each call that
// returned 0; it never closes. The parent kills it at a point drawn from
// the same seed, opens the dataset (which replays the log the child left)
// and compares it with a model rebuilt from the seed: every reported call
// is there, and the dataset is the model after the last reported call or
// after the one in progress. The dataset then closes, checks sound and
// leaves no log.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "include/ordxmgr.h"
#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::lifecycle {
namespace {

using recmgr::testing::HostText;
using recmgr::testing::text_of;
using records::testing::GetResult;
using records::testing::RecordsTest;
using records::testing::RecordVar;

// The layout: a secondary key on field 1 (values up to 10 bytes), the
// record's data in field 2.
constexpr const char* kLayout = "X10$,$";
constexpr int16_t kKeyLength = 10;
constexpr uint32_t kValueAt = 0;
constexpr uint32_t kDataAt = 4;
constexpr uint32_t kRecordSize = 8;

constexpr int kKeyPool = 300;
const char* const kNoteNames[] = {"owner", "site", "batch", "comment",
                                  "origin"};
const char* const kValues[] = {"", "red", "green", "blue", "amber", "violet"};

struct Stored {
  std::string value;  // the secondary key's value ("" for none)
  std::string data;
  bool operator==(const Stored&) const = default;
};

// What a dataset holds that the calls below can change.
struct Content {
  std::map<std::string, Stored> records;
  std::map<std::string, std::string> notes;
  bool operator==(const Content&) const = default;
};

enum class CallKind { kPut, kReplace, kDelete, kNote, kFlush };

struct Call {
  CallKind kind = CallKind::kFlush;
  std::string key;  // or the note's name
  Stored record;    // or the note's value in record.data
};

// The calls of one run, drawn from its seed and the content so far, so
// that each is one that must succeed: a put of any key, a replace or a
// delete of a stored key, a note added, replaced or removed, a flush.
class Workload {
 public:
  Workload(uint32_t seed, int flush_percent)
      : rng_(seed), flush_percent_(flush_percent) {}

  const Content& content() const { return content_; }

  Call next() {
    Call c;
    const int what = pick(100);
    if (what < 45 || content_.records.empty()) {
      c.kind = CallKind::kPut;
      c.key = key_name(pick(kKeyPool));
      c.record = record();
    } else if (what < 65) {
      c.kind = CallKind::kReplace;
      c.key = stored_key();
      c.record = record();
    } else if (what < 85) {
      c.kind = CallKind::kDelete;
      c.key = stored_key();
    } else if (what < 100 - flush_percent_) {
      c.kind = CallKind::kNote;
      c.key = kNoteNames[pick(5)];
      // A stored note is removed now and then; an absent one cannot be.
      const bool remove = content_.notes.count(c.key) != 0 && pick(4) == 0;
      if (!remove) c.record.data = text(1 + pick(60));
    } else {
      c.kind = CallKind::kFlush;
    }
    return c;
  }

  void apply(const Call& c) {
    switch (c.kind) {
      case CallKind::kPut:
      case CallKind::kReplace:
        content_.records[c.key] = c.record;
        break;
      case CallKind::kDelete:
        content_.records.erase(c.key);
        break;
      case CallKind::kNote:
        if (c.record.data.empty()) {
          content_.notes.erase(c.key);
        } else {
          content_.notes[c.key] = c.record.data;
        }
        break;
      case CallKind::kFlush:
        break;
    }
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  static std::string key_name(int i) {
    std::string digits = std::to_string(10000 + i);
    return "k" + digits.substr(1);
  }
  std::string stored_key() {
    auto it = content_.records.begin();
    std::advance(it, pick(static_cast<int>(content_.records.size())));
    return it->first;
  }
  std::string text(int length) {
    std::string s(static_cast<std::size_t>(length), ' ');
    for (char& ch : s) ch = static_cast<char>('a' + pick(26));
    return s;
  }
  // Tens of bytes in three records of five, hundreds in one, and 1,800 to
  // 6,300 bytes (up to four fragments on pages of 2,048) in one.
  Stored record() {
    const int size_class = pick(10);
    int length = 10 + pick(90);
    if (size_class >= 6) length = 100 + pick(1400);
    if (size_class >= 8) length = 1800 + pick(4500);
    return {kValues[pick(6)], text(length)};
  }

  std::mt19937 rng_;
  int flush_percent_;
  Content content_;
};

// How the runs of a test go: the seed of everything drawn, the number of
// runs, the child's calls when it is not killed first, ORDX_SYNC=off in
// the child, and the share of flushes among the calls.
struct KillPlan {
  uint32_t seed;
  int runs;
  int calls;
  bool sync_off;
  int flush_percent;
};

// One report of the child: the call's index and its code (0 for a call
// that returned 0; any other code ends the child).
struct Report {
  int32_t index;
  int32_t code;
};

class KillSignalTest : public RecordsTest {
 public:
  static int write_note(int16_t ds, const std::string& name,
                        const std::string& value) {
    const HostText n(name);
    const HostText v(value);
    return ODXWRITENOTE(&ds, n.get(), v.get());
  }

  static int run_call(int16_t ds, const Call& c) {
    RecordVar var(kRecordSize, {kValueAt, kDataAt});
    switch (c.kind) {
      case CallKind::kPut:
      case CallKind::kReplace:
        var.set_string(kValueAt, c.record.value);
        var.set_string(kDataAt, c.record.data);
        return put(ds, c.key, var,
                   c.kind == CallKind::kPut ? ORD_PUT_ANY : ORD_PUT_REPLACE);
      case CallKind::kDelete:
        return del(ds, c.key);
      case CallKind::kNote:
        return write_note(ds, c.key, c.record.data);
      case CallKind::kFlush:
        return ODXFLUSH(&ds);
    }
    return -1;
  }

  // The child: opens the dataset and runs the calls of `seed`, reporting
  // each through `out`, then waits to be killed. Never returns.
  [[noreturn]] void child(int out, uint32_t seed, const KillPlan& plan) {
    if (plan.sync_off) setenv("ORDX_SYNC", "off", 1);
    int16_t ds = 0;
    int rc = open(ds);
    Report r{-1, rc};
    if (rc != 0) {
      (void)!::write(out, &r, sizeof r);
      _exit(2);
    }
    Workload w(seed, plan.flush_percent);
    for (int32_t i = 0; i < plan.calls; ++i) {
      const Call c = w.next();
      rc = run_call(ds, c);
      r = {i, rc};
      if (::write(out, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) {
        _exit(3);
      }
      if (rc != 0) _exit(4);
      w.apply(c);
    }
    for (;;) pause();
  }

  // What the dataset holds, read through the exports: every record in key
  // order, and every note.
  static Content read_content(int16_t ds) {
    Content got;
    EXPECT_EQ(bof(ds, 0), 0);
    RecordVar var(kRecordSize, {kValueAt, kDataAt});
    for (;;) {
      const GetResult r = get(ds, 0, ORD_GET_NEXT | ORD_WITH_RECORD, "", &var);
      if (r.code != 0) {
        EXPECT_EQ(r.code, ORD_NOT_FOUND) << "the walk stopped";
        break;
      }
      got.records[r.found] = {var.string_at(kValueAt), var.string_at(kDataAt)};
    }
    const HostText all("");
    const HostText list("?");
    const int listed = ODXREADNOTE(&ds, all.get(), list.get());
    EXPECT_TRUE(listed == 0 || listed == ORD_NOT_FOUND) << listed;
    const std::string names = listed == 0 ? text_of(list.get()) : "";
    std::size_t at = 0;
    while (!names.empty() && at <= names.size()) {
      const std::size_t comma = std::min(names.find(',', at), names.size());
      const std::string name = names.substr(at, comma - at);
      const HostText n(name);
      const HostText v("?");
      EXPECT_EQ(ODXREADNOTE(&ds, n.get(), v.get()), 0) << name;
      got.notes[name] = text_of(v.get());
      at = comma + 1;
    }
    return got;
  }

  // The secondary index as it should be for `content`: value/primary in
  // order of value, then primary key.
  static std::vector<std::string> secondary_index(const Content& content) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [key, stored] : content.records) {
      if (!stored.value.empty()) pairs.emplace_back(stored.value, key);
    }
    std::sort(pairs.begin(), pairs.end());
    std::vector<std::string> keys;
    for (const auto& [value, key] : pairs) keys.push_back(value + "/" + key);
    return keys;
  }

  static std::string describe(const Content& c) {
    return std::to_string(c.records.size()) + " records, " +
           std::to_string(c.notes.size()) + " notes";
  }

  struct Tally {
    int runs = 0;
    int at_last_report = 0;
    int with_call_in_progress = 0;
    int reported = 0;
    int logs_left = 0;  // runs that left a log for the open to replay
    int64_t largest_log = 0;
  };

  // One run: a fresh dataset, a child killed after `kill_after` reports
  // and `jitter_us` microseconds more, and the checks of the dataset.
  void run_once(uint32_t seed, int kill_after, int jitter_us,
                const KillPlan& plan, Tally& tally) {
    const std::string name = "ds";
    for (char letter : {'D', 'F', 'M', 'L', 'J'}) {
      std::filesystem::remove(file(letter, name));
    }
    ASSERT_EQ(create(kKeyLength, kLayout, name), 0);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      child(fds[1], seed, plan);
    }
    ::close(fds[1]);

    // Reads reports until `kill_after` have come (or the child stopped),
    // then lets it run a little longer and kills it.
    std::vector<Report> reports;
    auto read_some = [&](int timeout_ms) {
      pollfd p{fds[0], POLLIN, 0};
      const int ready = poll(&p, 1, timeout_ms);
      if (ready <= 0) return ready == 0 || errno == EINTR;
      Report buffer[256];
      const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
      if (got <= 0) return false;  // the child has gone
      // Reports are written whole (8 bytes, below PIPE_BUF), so a read
      // never splits one.
      const auto whole = static_cast<std::size_t>(got) / sizeof(Report);
      reports.insert(reports.end(), buffer, buffer + whole);
      return true;
    };
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (static_cast<int>(reports.size()) < kill_after &&
           std::chrono::steady_clock::now() < deadline) {
      if (!read_some(100)) break;
      if (!reports.empty() && reports.back().code != 0) break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(jitter_us));
    ::kill(pid, SIGKILL);
    while (read_some(-1)) {
    }
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    // Every report in order, each a call that returned 0.
    for (std::size_t i = 0; i < reports.size(); ++i) {
      ASSERT_EQ(reports[i].code, 0)
          << "call " << reports[i].index << " failed in the child (-1: the "
          << "open)";
      ASSERT_EQ(reports[i].index, static_cast<int32_t>(i));
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child ended by itself, status " << status;
    const int done = static_cast<int>(reports.size());

    // The content after the reported calls, and after the next one.
    Workload w(seed, plan.flush_percent);
    for (int i = 0; i < done; ++i) w.apply(w.next());
    const Content after_reported = w.content();
    std::optional<Content> after_next;
    if (done < plan.calls) {
      w.apply(w.next());
      after_next = w.content();
    }

    const int64_t log_left = file_size(file('J', name));
    int16_t ds = 0;
    ASSERT_EQ(open(ds, name), 0) << "the open replays the log";
    EXPECT_FALSE(exists(file('J', name))) << "the replayed log stays";
    const Content got = read_content(ds);
    const bool at_last = got == after_reported;
    const bool at_next = after_next.has_value() && got == *after_next;
    EXPECT_TRUE(at_last || at_next)
        << "after " << done << " reported calls the dataset holds "
        << describe(got) << "; the model " << describe(after_reported)
        << (after_next ? " or " + describe(*after_next) : "");
    const Content& expected = at_next ? *after_next : after_reported;
    EXPECT_EQ(index_of(ds, 1), secondary_index(expected));
    EXPECT_EQ(close(ds), 0);
    EXPECT_EQ(check(name), "");
    EXPECT_FALSE(exists(file('J', name)));
    EXPECT_FALSE(exists(file('L', name)));

    ++tally.runs;
    tally.reported += done;
    if (log_left > 0) ++tally.logs_left;
    tally.largest_log = std::max(tally.largest_log, log_left);
    if (at_last) {
      ++tally.at_last_report;
    } else if (at_next) {
      ++tally.with_call_in_progress;
    }
  }

  // The plan's runs, their seeds, kill points and delays drawn from its
  // seed.
  void run_kills(const KillPlan& plan) {
    std::mt19937 rng(plan.seed);
    Tally tally;
    const auto start = std::chrono::steady_clock::now();
    for (int run = 0; run < plan.runs; ++run) {
      const uint32_t run_seed = static_cast<uint32_t>(rng());
      const int kill_after =
          std::uniform_int_distribution<int>(0, plan.calls)(rng);
      const int jitter_us = std::uniform_int_distribution<int>(0, 3000)(rng);
      SCOPED_TRACE("run " + std::to_string(run) + " seed " +
                   std::to_string(run_seed) + ", killed after " +
                   std::to_string(kill_after) + " reports + " +
                   std::to_string(jitter_us) + " us");
      run_once(run_seed, kill_after, jitter_us, plan, tally);
      if (::testing::Test::HasFailure()) return;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    std::printf(
        "[ kills    ] %d runs (sync %s, %d%% flushes), %d calls reported; %d "
        "ended at the last report, %d with the call in progress; %d left a "
        "log (largest %lld bytes); %.1f s\n",
        tally.runs, plan.sync_off ? "off" : "on", plan.flush_percent,
        tally.reported, tally.at_last_report, tally.with_call_in_progress,
        tally.logs_left, static_cast<long long>(tally.largest_log), seconds);
  }
};

// Flushes among the calls: kills land in checkpoints as well, with the
// files half written and the log still whole.
TEST_F(KillSignalTest, EveryReportedCallSurvivesAKill) {
  run_kills({20240611, 20, 2000, false, 2});
}

// Without commits to the disk a killed process loses nothing either: what
// it wrote is in the system's cache, which the next open reads. No flush:
// the checkpoints are those a put makes when the log passes its bound
// (pager::kLogSizeLimit, some 3,600 calls here), which the later kill
// points pass.
TEST_F(KillSignalTest, EveryReportedCallSurvivesAKillWithSyncOff) {
  run_kills({77, 8, 5000, true, 0});
}

}  // namespace
}  // namespace recmgr::lifecycle
