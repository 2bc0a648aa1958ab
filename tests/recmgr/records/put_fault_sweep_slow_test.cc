// tests/recmgr/records/put_fault_sweep_slow_test.cc - fault sweeps over
// the calls that change a dataset: puts (a new key, a replace, a record of
// several fragments, a put that splits a page and grows the files),
// deletes (one that gives pages back and shrinks the files) and note
// writes. For n = 1, 2, ... the n-th file call (DOS errors 5 and 4) or
// allocation of the call fails, with the pager's cache emptied first so
// that reads reach the disk, until a run injects nothing. Each failure
// must give a code and change nothing: the files and the log keep their
// bytes, a walk and the notes are as before, and the same call then
// succeeds; the closed dataset checks sound. Then the disk full: a put
// that needs the files to grow gives 11 and leaves the dataset as it was,
// down to the bytes of its files after the close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::records::testing {
namespace {

// A secondary key on field 1 (values up to 10 bytes), the record's data in
// field 2.
constexpr const char* kLayout = "X10$,$";
constexpr uint32_t kValueAt = 0;
constexpr uint32_t kDataAt = 4;
constexpr uint32_t kRecordSize = 8;

constexpr uint32_t kMaxCalls = 1000;  // a sweep that passes it has not ended

constexpr uint64_t kOpsAllocation =
    ORDX_OP_BIT(ORDX_OP_GLOBAL_ALLOC) | ORDX_OP_BIT(ORDX_OP_GLOBAL_REALLOC);

// What is failed: the kinds of call and the DOS errors given. Access
// denied and too many open files are not retried.
struct FaultKind {
  const char* name;
  uint64_t mask;
  uint16_t error;
};
constexpr FaultKind kFaultKinds[] = {
    {"file call, error 5", ORDX_OPS_FILES, 5},
    {"file call, error 4", ORDX_OPS_FILES, 4},
    {"allocation", kOpsAllocation, 8},
};

struct Stored {
  std::string value;
  std::string data;
  bool operator==(const Stored&) const = default;
};

// What a dataset holds that the calls change.
struct Content {
  std::map<std::string, Stored> records;
  std::map<std::string, std::string> notes;
  bool operator==(const Content&) const = default;
};

enum class Kind { kPut, kReplace, kDelete, kNote };

// One changing call and what it does to the content.
struct Change {
  const char* name;
  Kind kind;
  std::string key;    // or the note's name
  std::string value;  // the secondary value, or the note's value
  std::string data;
  int grows;  // +1 the data file grows, -1 it shrinks, 0 either
};

Content apply(Content c, const Change& ch) {
  switch (ch.kind) {
    case Kind::kPut:
    case Kind::kReplace:
      c.records[ch.key] = {ch.value, ch.data};
      break;
    case Kind::kDelete:
      c.records.erase(ch.key);
      break;
    case Kind::kNote:
      if (ch.value.empty()) {
        c.notes.erase(ch.key);
      } else {
        c.notes[ch.key] = ch.value;
      }
      break;
  }
  return c;
}

std::string filled(std::size_t n, char first) {
  std::string s(n, ' ');
  for (std::size_t i = 0; i < n; ++i) {
    s[i] = static_cast<char>('a' + (first - 'a' + i * 7 + i / 26) % 26);
  }
  return s;
}

// The arguments of one call, made before any hook is armed so that the
// failures all fall inside the call.
class CallArgs {
 public:
  explicit CallArgs(const Change& ch)
      : key_(ch.key),
        value_(ch.value),
        record_(kRecordSize, {kValueAt, kDataAt}) {
    record_.set_string(kValueAt, ch.value);
    record_.set_string(kDataAt, ch.data);
  }
  int run(int16_t ds, const Change& ch) {
    switch (ch.kind) {
      case Kind::kPut:
      case Kind::kReplace: {
        const int16_t mode =
            ch.kind == Kind::kPut ? ORD_PUT_ADD : ORD_PUT_REPLACE;
        return ODXPUT(&ds, key_.get(), record_.address(), &mode);
      }
      case Kind::kDelete:
        return ODXDELETE(&ds, key_.get());
      case Kind::kNote:
        return ODXWRITENOTE(&ds, key_.get(), value_.get());
    }
    return -1;
  }

 private:
  HostText key_;
  HostText value_;
  RecordVar record_;
};

class PutFaultSweep : public RecordsTest {
 public:
  // Dataset "base": 40 records k100 to k139 of 60 to 600 bytes, k120 of
  // 5,000 (three fragments on pages of their own), secondary values in
  // three of four, two notes; closed. The model holds the same.
  void SetUp() override {
    RecordsTest::SetUp();
    const int16_t ds = make(10, kLayout, "base");
    static const char* const values[] = {"", "red", "blue", "green"};
    for (int i = 0; i < 40; ++i) {
      const std::size_t size =
          i == 20 ? 5000 : (i % 5 == 0 ? 600 : 60 + (i * 53) % 190);
      const Change ch{"",
                      Kind::kPut,
                      "k" + std::to_string(100 + i),
                      values[i % 4],
                      filled(size, static_cast<char>('a' + i)),
                      0};
      CallArgs args(ch);
      ASSERT_EQ(args.run(ds, ch), 0) << ch.key;
      model_ = apply(model_, ch);
    }
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"owner", "the archive"},
          {"site", "north wing, shelf 4"}}) {
      const Change ch{"", Kind::kNote, name, value, "", 0};
      CallArgs args(ch);
      ASSERT_EQ(args.run(ds, ch), 0);
      model_ = apply(model_, ch);
    }
    ASSERT_EQ(close(ds), 0);
    ASSERT_EQ(check("base"), "");
  }

  // Dataset `name` as a copy of "base" (any files it had removed).
  void copy_base(const std::string& name) const {
    for (char letter : {'D', 'F', 'M', 'L', 'J'}) {
      std::filesystem::remove(file(letter, name));
    }
    for (char letter : {'D', 'F', 'M'}) {
      std::filesystem::copy_file(file(letter, "base"), file(letter, name));
    }
  }

  // The data, first-key and map files and the log (none: empty) of `name`.
  std::vector<Bytes> files_of(const std::string& name) const {
    std::vector<Bytes> all;
    for (char letter : {'D', 'F', 'M', 'J'}) {
      all.push_back(exists(file(letter, name)) ? read_file(file(letter, name))
                                               : Bytes{});
    }
    return all;
  }

  // What the open dataset holds, through the exports: the records walked
  // forwards, and the notes listed and read.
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

  // The secondary index `content` calls for: value/primary in order.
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

  static void expect_content(int16_t ds, const Content& want,
                             const std::string& when) {
    const Content got = read_content(ds);
    EXPECT_TRUE(got.records == want.records)
        << when << ": " << got.records.size() << " records, "
        << want.records.size() << " expected";
    EXPECT_EQ(got.notes, want.notes) << when;
    EXPECT_EQ(index_of(ds, 1), secondary_index(want)) << when;
  }

  static uint32_t injected(uint64_t mask) {
    uint32_t total = 0;
    for (int op = 0; op < ORDX_OP_COUNT; ++op) {
      if ((mask & ORDX_OP_BIT(op)) != 0) {
        total += OrdxHookInjected(static_cast<OrdxHookOp>(op));
      }
    }
    return total;
  }

  // The sweep of one call under one kind of fault.
  void sweep(const Change& ch, const FaultKind& fault) {
    const Content after = apply(model_, ch);
    ASSERT_NE(after, model_) << "the call must change something";
    const int64_t base_size = file_size(file('D', "base"));
    std::map<int, int> codes;
    uint32_t n = 1;
    for (; n <= kMaxCalls; ++n) {
      SCOPED_TRACE(std::string(fault.name) + ": call " + std::to_string(n) +
                   " fails");
      copy_base("run");
      int16_t ds = 0;
      ASSERT_EQ(open(ds, "run"), 0);
      if (n == 1) expect_content(ds, model_, "as made");
      CallArgs args(ch);
      const std::vector<Bytes> before = files_of("run");
      cold_cache(ds);
      OrdxHookReset();
      OrdxHookFailMask(fault.mask, n, 0, fault.error);
      const int rc = args.run(ds, ch);
      const uint32_t failures = injected(fault.mask);
      const bool log_room_failed =
          failures == OrdxHookInjected(ORDX_OP_RESERVE_SPACE);
      OrdxHookReset();
      if (failures == 0) {
        // Past the call's last hookable call: it runs whole.
        EXPECT_EQ(rc, 0);
        expect_content(ds, after, "after the call");
        EXPECT_EQ(close(ds), 0);
        EXPECT_EQ(check("run"), "");
        const int64_t size = file_size(file('D', "run"));
        if (ch.grows > 0) {
          EXPECT_GT(size, base_size) << "the files grow";
        } else if (ch.grows < 0) {
          EXPECT_LT(size, base_size) << "the files shrink";
        }
        break;
      }
      ++codes[rc];
      if (rc == 0 && log_room_failed) {
        // The room kept ahead of the log, reserved once the call is
        // logged: a failure there empties the log by a checkpoint, and
        // the call stands.
        expect_content(ds, after, "a call whose log had no room ahead");
        EXPECT_EQ(close(ds), 0);
        EXPECT_EQ(check("run"), "");
        continue;
      }
      EXPECT_NE(rc, 0) << "the call succeeded over a failure";
      EXPECT_TRUE(files_of("run") == before) << "a failed call wrote";
      expect_content(ds, model_, "after the failure");
      EXPECT_EQ(args.run(ds, ch), 0) << "the call again";
      expect_content(ds, after, "after the call again");
      EXPECT_EQ(close(ds), 0);
      EXPECT_EQ(check("run"), "");
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_LE(n, kMaxCalls) << "the sweep did not end";
    std::string tally;
    for (const auto& [code, count] : codes) {
      tally += " " + std::to_string(code) + "x" + std::to_string(count);
    }
    std::printf("[ sweep    ] %s, %s: %u runs; codes%s\n", ch.name, fault.name,
                n - 1, tally.c_str());
  }

  Content model_;
};

// The changing calls swept, each on a copy of "base".
std::vector<Change> changing_calls() {
  return {
      {"put of a new key", Kind::kPut, "k1055", "red", filled(40, 'q'), 0},
      {"replace with another secondary value", Kind::kReplace, "k110", "violet",
       filled(200, 'r'), 0},
      {"put of a record in three fragments", Kind::kPut, "k1255", "blue",
       filled(5000, 's'), +1},
      {"put that splits a page and grows the files", Kind::kPut, "k1135",
       "green", filled(1500, 't'), +1},
      {"delete", Kind::kDelete, "k115", "", "", 0},
      {"delete that gives pages back and shrinks the files", Kind::kDelete,
       "k120", "", "", -1},
      {"note added", Kind::kNote, "batch", "seven of nine", "", 0},
      {"note replaced", Kind::kNote, "owner", "the reading room", "", 0},
      {"note removed", Kind::kNote, "site", "", "", 0},
  };
}

TEST_F(PutFaultSweep, FailedChangingCallChangesNothing) {
  for (const Change& ch : changing_calls()) {
    SCOPED_TRACE(ch.name);
    for (const FaultKind& fault : kFaultKinds) {
      sweep(ch, fault);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A flush or a close whose n-th file call fails, after calls that put,
// replaced, deleted and wrote a note: the log holds them and the files do
// not yet. Whatever the failure leaves on the disk, nothing is lost: a copy
// of the files and log as a crash would leave them right then opens (the
// log replayed) with every change, and closes to the very bytes of a
// dataset whose flush and close went through. The dataset itself still
// shows every change; after a failed flush the next flush succeeds; after
// a failed close, which releases all the same, the next open replays what
// is left.
TEST_F(PutFaultSweep, FailedFlushOrCloseLosesNothing) {
  std::vector<Change> calls;
  for (const Change& ch : changing_calls()) {
    if (ch.grows != 0 || ch.kind == Kind::kReplace || ch.key == "batch") {
      calls.push_back(ch);
    }
  }
  Content want = model_;
  for (const Change& ch : calls) want = apply(want, ch);
  // Opens `name` and makes the calls (every one gives 0).
  auto changed = [&](const std::string& name) {
    copy_base(name);
    int16_t ds = 0;
    EXPECT_EQ(open(ds, name), 0);
    for (const Change& ch : calls) {
      CallArgs args(ch);
      EXPECT_EQ(args.run(ds, ch), 0) << ch.name;
    }
    return ds;
  };
  {
    const int16_t ds = changed("ref");
    ASSERT_EQ(close(ds), 0);
    ASSERT_EQ(check("ref"), "");
  }
  const std::vector<Bytes> ref = files_of("ref");

  for (const bool closing : {false, true}) {
    for (const FaultKind& fault : kFaultKinds) {
      std::map<int, int> codes;
      uint32_t n = 1;
      for (; n <= kMaxCalls; ++n) {
        SCOPED_TRACE(std::string(closing ? "close" : "flush") + ", " +
                     fault.name + ": call " + std::to_string(n) + " fails");
        const int16_t ds = changed("run");
        ASSERT_GT(file_size(file('J', "run")), 0);
        OrdxHookReset();
        OrdxHookFailMask(fault.mask, n, 0, fault.error);
        const int rc = closing ? close(ds) : flush(ds);
        const uint32_t failures = injected(fault.mask);
        const bool release_step = OrdxHookInjected(ORDX_OP_LCLOSE) != 0 ||
                                  OrdxHookInjected(ORDX_OP_DELETE) != 0;
        const bool sync_failed = OrdxHookInjected(ORDX_OP_COMMIT_FILE) != 0;
        OrdxHookReset();
        if (failures == 0) {
          EXPECT_EQ(rc, 0);
          if (!closing) {
            EXPECT_EQ(close(ds), 0);
          }
          EXPECT_TRUE(files_of("run") == ref);
          break;
        }
        ++codes[rc];
        // The close's own release (closing the files, deleting the lock
        // file) goes on past a failure, which its code does not report.
        if (!(closing && release_step)) {
          EXPECT_NE(rc, 0) << "succeeded over a failure";
        }

        // What a crash right now would leave.
        for (char letter : {'D', 'F', 'M', 'J'}) {
          std::filesystem::remove(file(letter, "crash"));
          if (exists(file(letter, "run"))) {
            std::filesystem::copy_file(file(letter, "run"),
                                       file(letter, "crash"));
          }
        }
        int16_t crash = 0;
        EXPECT_EQ(open(crash, "crash"), 0) << "the open replays the log";
        if (crash != 0) {
          expect_content(crash, want, "the crash copy");
          EXPECT_EQ(close(crash), 0);
          EXPECT_TRUE(files_of("crash") == ref) << "the crash copy's bytes";
        }

        int16_t again = ds;
        if (closing) {
          if (!release_step) {
            EXPECT_FALSE(exists(file('L', "run"))) << "the close releases";
          }
          EXPECT_EQ(open(again, "run"), 0) << "nobody holds the dataset";
        }
        expect_content(again, want, "after the failure");
        bool still_open = true;
        if (!closing) {
          // A dataset whose checkpoint failed stays failed: no flush or
          // close succeeds over it, and the close leaves the log for the
          // next open.
          const int flushed = flush(again);
          const int closed = close(again);
          if (sync_failed) {
            EXPECT_EQ(flushed, ORD_DISK_ERROR) << "success after a failed sync";
            EXPECT_EQ(closed, ORD_DISK_ERROR) << "success after a failed sync";
          }
          still_open = false;
          if (closed != 0) {
            ASSERT_EQ(open(again, "run"), 0) << "the open replays the log";
            expect_content(again, want, "after the replay");
            still_open = true;
          }
        }
        if (still_open) {
          EXPECT_EQ(close(again), 0);
        }
        EXPECT_TRUE(files_of("run") == ref) << "the dataset's bytes";
        EXPECT_EQ(check("run"), "");
        if (::testing::Test::HasFailure()) return;
      }
      EXPECT_LE(n, kMaxCalls) << "the sweep did not end";
      std::string tally;
      for (const auto& [code, count] : codes) {
        tally += " " + std::to_string(code) + "x" + std::to_string(count);
      }
      std::printf("[ sweep    ] %s, %s: %u runs; codes%s\n",
                  closing ? "close" : "flush", fault.name, n - 1,
                  tally.c_str());
    }
  }
}

// The disk full: a put that needs the files to grow, with less free space
// than a growth needs, gives 11 and leaves the dataset as it was: its
// content, and after the close the bytes of its files, which equal those
// of a copy opened and closed without the put. A replace asks for room for
// every fragment of the new record before it deletes the old one. A put
// that needs no growth succeeds all the same.
TEST_F(PutFaultSweep, PutThatCannotGrowTheFilesGivesElevenAndChangesNothing) {
  struct Case {
    Change change;
    int code;
  };
  const Case cases[] = {
      {{"new key, split and growth", Kind::kPut, "k1135", "green",
        filled(1500, 't'), +1},
       ORD_DISK_FULL},
      {{"new key, three fragments", Kind::kPut, "k1255", "blue",
        filled(5000, 's'), +1},
       ORD_DISK_FULL},
      {{"replace by a record of three fragments", Kind::kReplace, "k110",
        "violet", filled(5000, 'u'), +1},
       ORD_DISK_FULL},
      {{"new key that fits its page", Kind::kPut, "k1055", "red",
        filled(40, 'q'), 0},
       ORD_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change.name);
    copy_base("full");
    copy_base("plain");
    int16_t full = 0;
    int16_t plain = 0;
    ASSERT_EQ(open(full, "full"), 0);
    ASSERT_EQ(open(plain, "plain"), 0);
    CallArgs args(c.change);
    cold_cache(full);
    OrdxHookSetFreeSpace(1, 1000);  // less than a page and its spare pages
    EXPECT_EQ(args.run(full, c.change), c.code);
    OrdxHookReset();
    if (c.code != 0) {
      expect_content(full, model_, "after the refused put");
    } else {
      expect_content(full, apply(model_, c.change), "after the put");
    }
    EXPECT_EQ(close(full), 0);
    EXPECT_EQ(close(plain), 0);
    EXPECT_EQ(check("full"), "");
    if (c.code != 0) {
      EXPECT_TRUE(files_of("full") == files_of("plain"))
          << "the refused put left its trace in the files";
    }
  }
}

}  // namespace
}  // namespace recmgr::records::testing
