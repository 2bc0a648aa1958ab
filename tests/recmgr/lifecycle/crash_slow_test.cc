// tests/recmgr/lifecycle/crash_slow_test.cc - crashes and power losses at
// every change that a run of puts, replaces, deletes, note writes, flushes
// and a close and reopen makes to a dataset's files.
//
// A file observer records the run: every write, length change, making,
// deletion and commit that reaches a file, with a mark after each call of
// the run. For a cut after any change, the dataset's files are laid down
// again in a directory of their own as the cut leaves them:
//   - a process crash: every change made before the cut is there;
//   - a power loss: what a file had when it was last committed is there,
//     each change after that is there or lost at random, and each making
//     or deletion since the last directory commit happened or not at random
//     (a file made since then may be missing altogether).
// The dataset is then opened there with a fresh handle: the open must
// recover by itself, the records (read by a forward walk with their values)
// and the notes must be those after a call the cut allows, the close must
// leave no log, and the structural checker must find the files sound.
//
// The calls a cut allows: after a process crash, the state after the last
// call that had returned, or after the call in progress; after a power
// loss, the state after any call from the last flush or close that had
// returned up to the call in progress. The files stay as they are from one
// change to the next, so a cut is checked against both ends of that span.
//
// The run is made at every page size of the table, its record lengths
// growing with the page, so that at each it splits pages, stores records
// of several pages and empties pages again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "recmgr/check/check_dataset.h"
#include "recmgr/format/log_format.h"
#include "tests/recmgr/records/records_fixture.h"
#include "tests/recmgr/support/exports_fixture.h"
#include "tests/recmgr/support/file_timeline.h"
#include "tests/recmgr/support/page_sizes.h"

namespace recmgr::lifecycle {
namespace {

namespace fs = std::filesystem;

using recmgr::records::testing::RecordVar;
using recmgr::testing::Bytes;
using recmgr::testing::describe;
using recmgr::testing::FileSet;
using recmgr::testing::HostText;
using recmgr::testing::observe;
using recmgr::testing::Op;
using recmgr::testing::Seen;
using recmgr::testing::text_of;
using recmgr::testing::Timeline;

constexpr int16_t kKeyLength = 12;
constexpr const char* kLayout = "$";  // one string: the record's value
constexpr uint32_t kValueAt = 0;
constexpr uint32_t kRecordSize = 4;
constexpr const char* kDatasetName = "ds";

#if defined(__SANITIZE_ADDRESS__)
#define ORDX_CRASH_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORDX_CRASH_TEST_SANITIZED 1
#endif
#endif

using recmgr::testing::bytes_at;
using recmgr::testing::kLongestNotes;
using recmgr::testing::kReferencePageSize;
using recmgr::testing::kTestedPageSizes;
using recmgr::testing::PageSizeName;

// Cuts replayed per way of crashing (and per seed of a power loss): all of
// them up to everyCutUpTo, the rest sampled evenly within the budget.
struct ReplayBudget {
  std::size_t budget;
  std::size_t everyCutUpTo;
  std::size_t powerLossSeeds;  // how many of kPowerLossSeeds
};
constexpr uint32_t kPowerLossSeeds[] = {11, 22, 33, 44, 55, 66};
#ifdef ORDX_CRASH_TEST_SANITIZED
constexpr ReplayBudget kReferenceBudget{160, 120, 6};
#else
constexpr ReplayBudget kReferenceBudget{1200, 800, 6};
#endif
// At other page sizes the run makes the same calls, and each cut lays down
// files that grow with the page: an eighth of the budget (every cut of the
// first session and a sample of the rest), two power losses.
constexpr ReplayBudget kOtherPageBudget{kReferenceBudget.budget / 8,
                                        kReferenceBudget.everyCutUpTo / 8, 2};
// Failed cuts told in full in one test; the rest are counted.
constexpr int kFailuresTold = 10;

// ---- What the observer saw ------------------------------------------------

// ---- The run and its model ------------------------------------------------

enum class CallKind { kCreate, kOpen, kChange, kFlush, kClose, kRead };

struct Call {
  CallKind kind = CallKind::kRead;
  std::string what;
  int rc = 0;
};

// The records and notes of the dataset; a record's value is an index into
// the values written.
struct Content {
  std::map<std::string, std::size_t> records;
  std::map<std::string, std::string> notes;
};

// What a dataset gave when read: records with their values, notes.
struct Read {
  int rc = 0;  // the first code of a read that was neither 0 nor "no more"
  std::string trouble;
  std::map<std::string, std::string> records;
  std::map<std::string, std::string> notes;
};

// Reads every record in key order (forward walk with the values) and every
// note of the open dataset `handle`.
Read read_content(int16_t handle) {
  Read out;
  int16_t key_number = 0;
  if (const int rc = ODXBOF(&handle, &key_number); rc != 0) {
    out.rc = rc;
    out.trouble = "ODXBOF";
    return out;
  }
  RecordVar record(kRecordSize, {kValueAt});
  for (std::size_t guard = 0; guard < 100000; ++guard) {
    const HostText found("?");
    const HostText primary("?");
    const int16_t flags = ORD_GET_NEXT | ORD_WITH_RECORD;
    const int rc = ODXGET(&handle, &key_number, &flags, 0, found.get(),
                          primary.get(), record.address());
    if (rc == ORD_NOT_FOUND) break;
    if (rc != 0) {
      out.rc = rc;
      out.trouble = "ODXGET next after " + std::to_string(out.records.size()) +
                    " records";
      return out;
    }
    const std::string key = text_of(found.get());
    if (!out.records.emplace(key, record.string_at(kValueAt)).second) {
      out.rc = -1;
      out.trouble = "the walk met key " + key + " twice";
      return out;
    }
  }
  const HostText everything("");
  const HostText names("?");
  const int listed = ODXREADNOTE(&handle, everything.get(), names.get());
  if (listed == ORD_NOT_FOUND) return out;
  if (listed != 0) {
    out.rc = listed;
    out.trouble = "ODXREADNOTE of the names";
    return out;
  }
  const std::string list = text_of(names.get());
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string name = list.substr(start, comma - start);
    start = comma + 1;
    const HostText n(name);
    const HostText value("?");
    if (const int rc = ODXREADNOTE(&handle, n.get(), value.get()); rc != 0) {
      out.rc = rc;
      out.trouble = "ODXREADNOTE of note '" + name + "'";
      return out;
    }
    out.notes[name] = text_of(value.get());
  }
  return out;
}

// The value stored for the `serial`-th value written, under `key`: the key
// and the serial, then letters, `length` bytes in all.
std::string make_value(const std::string& key, std::size_t serial,
                       std::size_t length) {
  std::string v = key + "/" + std::to_string(serial) + ":";
  auto x = static_cast<uint32_t>(serial * 2654435761U + 12345U);
  while (v.size() < length) {
    x = x * 1103515245U + 12345U;
    v += static_cast<char>('a' + (x >> 16) % 26);
  }
  return v;
}

// ---- Replaying cuts -------------------------------------------------------

// The files of a cut, for a failure's message: each one's length and, for
// the log, its whole records and the generation they belong to.
std::string describe_files(const FileSet& files) {
  std::string out;
  for (const auto& [name, bytes] : files) {
    out += " " + name + " " + std::to_string(bytes.size());
    if (name.ends_with(".OXJ") && bytes.size() >= 8) {
      const format::LogReadResult read =
          format::read_log(bytes, [](const format::LogEntry&) { return true; });
      const uint32_t generation = static_cast<uint32_t>(bytes[4]) |
                                  static_cast<uint32_t>(bytes[5]) << 8 |
                                  static_cast<uint32_t>(bytes[6]) << 16 |
                                  static_cast<uint32_t>(bytes[7]) << 24;
      out += " (" + std::to_string(read.records) +
             " whole records of generation " + std::to_string(generation) + ")";
    }
    out += ";";
  }
  return out;
}

// ---- The fixture ------------------------------------------------------------

// Commits cost time and prove nothing here (the observer is told of them
// all the same): ORDX_SYNC=off for the test, the old setting back after.
class SyncOff {
 public:
  SyncOff() {
    const char* old = std::getenv("ORDX_SYNC");
    if (old != nullptr) old_ = old;
    setenv("ORDX_SYNC", "off", 1);
  }
  ~SyncOff() {
    if (old_) {
      setenv("ORDX_SYNC", old_->c_str(), 1);
    } else {
      unsetenv("ORDX_SYNC");
    }
  }
  SyncOff(const SyncOff&) = delete;
  SyncOff& operator=(const SyncOff&) = delete;

 private:
  std::optional<std::string> old_;
};

enum class Loss { kProcessCrash, kPowerLoss };

// Where the run stops: after its first `n` ops, the last of them perhaps a
// write cut short after `torn` bytes.
struct Cut {
  Loss loss = Loss::kProcessCrash;
  uint32_t seed = 0;  // a power loss: what is lost
  std::size_t n = 0;
  std::optional<std::size_t> torn;
};

class DatasetCrashTest : public recmgr::testing::ExportsTest,
                         public ::testing::WithParamInterface<uint16_t> {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    page_size_ = GetParam();
    budget_ =
        page_size_ == kReferencePageSize ? kReferenceBudget : kOtherPageBudget;
  }

  // `bytes`, a length written for 2,048-byte pages, at this page size and
  // no longer than a record holds.
  std::size_t at_page_size(std::size_t bytes) const {
    return std::min(bytes_at(bytes, page_size_), kLongestNotes);
  }

  // ---- the calls of the run, each followed by its mark ----

  void mark(CallKind kind, const std::string& what, int rc) {
    calls_.push_back({kind, what, rc});
    states_.push_back(model_);
    Seen end;
    end.callEnded = calls_.size() - 1;
    seen_.push_back(std::move(end));
  }

  void open_call() {
    const int rc = open(handle_, kDatasetName);
    EXPECT_EQ(rc, 0) << "ODXOPEN in the run";
    mark(CallKind::kOpen, "ODXOPEN", rc);
  }
  void close_call() {
    const int rc = close(handle_);
    EXPECT_EQ(rc, 0) << "ODXCLOSE in the run";
    mark(CallKind::kClose, "ODXCLOSE", rc);
    handle_ = 0;
  }
  void flush_call() {
    const int rc = flush(handle_);
    EXPECT_EQ(rc, 0) << "ODXFLUSH in the run";
    mark(CallKind::kFlush, "ODXFLUSH", rc);
  }

  void put_call(const std::string& key, std::size_t length, int16_t mode) {
    const bool stored = model_.records.count(key) != 0;
    const bool refused =
        (mode == ORD_PUT_ADD && stored) || (mode == ORD_PUT_REPLACE && !stored);
    const std::size_t serial = values_.size();
    const std::string value = make_value(key, serial, length);
    RecordVar record(kRecordSize, {kValueAt});
    record.set_string(kValueAt, value);
    const HostText k(key);
    const int rc = ODXPUT(&handle_, k.get(), record.address(), &mode);
    EXPECT_EQ(rc, refused ? ORD_UPDATE_VIOLATION : 0)
        << "ODXPUT of " << key << " mode " << mode;
    if (rc == 0) {
      values_.push_back(value);
      model_.records[key] = serial;
    }
    mark(CallKind::kChange,
         "ODXPUT " + key + " mode " + std::to_string(mode) + " (" +
             std::to_string(length) + " bytes)",
         rc);
  }
  void delete_call(const std::string& key) {
    const bool stored = model_.records.count(key) != 0;
    const HostText k(key);
    const int rc = ODXDELETE(&handle_, k.get());
    EXPECT_EQ(rc, stored ? 0 : ORD_NOT_FOUND) << "ODXDELETE of " << key;
    if (rc == 0) model_.records.erase(key);
    mark(CallKind::kChange, "ODXDELETE " + key, rc);
  }
  void note_call(const std::string& name, const std::string& value) {
    const bool removal_of_none = value.empty() && model_.notes.count(name) == 0;
    const HostText n(name);
    const HostText v(value);
    const int rc = ODXWRITENOTE(&handle_, n.get(), v.get());
    EXPECT_EQ(rc, removal_of_none ? ORD_NOT_FOUND : 0)
        << "ODXWRITENOTE of " << name;
    if (rc == 0) {
      if (value.empty()) {
        model_.notes.erase(name);
      } else {
        model_.notes[name] = value;
      }
    }
    mark(CallKind::kChange, "ODXWRITENOTE " + name, rc);
  }
  // Reads the open dataset and compares it with the model (a call of the
  // run as well: it must change nothing).
  void verify_call() {
    const Read got = read_content(handle_);
    EXPECT_EQ(got.rc, 0) << got.trouble;
    EXPECT_EQ(differences(got, model_), "") << "the open dataset in the run";
    mark(CallKind::kRead, "read of every record and note", got.rc);
  }

  static std::string key_of(int id) {
    std::string key = std::to_string(id);
    return "k" + std::string(key.size() < 4 ? 4 - key.size() : 0, '0') + key;
  }

  // Record lengths: half short, a third up to a page, the rest over two
  // to three pages (several fragments each; on 32 KiB pages a record holds
  // less than two).
  std::size_t record_length() {
    const int r = std::uniform_int_distribution<int>(0, 99)(rng_);
    const auto between = [&](std::size_t lo, std::size_t hi) {
      return std::uniform_int_distribution<std::size_t>(at_page_size(lo),
                                                        at_page_size(hi))(rng_);
    };
    if (r < 50) return between(24, 160);
    if (r < 83) return between(161, 1900);
    return between(1901, 6200);
  }

  // The run: puts that split pages and grow the files, notes, a flush,
  // replaces, refused calls, a close and reopen, deletes that empty pages
  // and shrink the files, a second flush, more puts and deletes, a close,
  // and a last session that empties the dataset and fills it a little.
  void run_script() {
    open_call();
    std::vector<int> first(56);
    std::iota(first.begin(), first.end(), 0);
    std::shuffle(first.begin(), first.end(), rng_);
    for (std::size_t i = 0; i < first.size(); ++i) {
      put_call(key_of(first[i]), record_length(), ORD_PUT_ADD);
      if (i == 5) note_call("author", "first author");
      if (i == 30) note_call("purpose", std::string(200, 'p'));
    }
    flush_call();
    for (int i = 0; i < 24; ++i) {
      const int id = first[static_cast<std::size_t>(i * 2)];
      put_call(key_of(id), record_length(),
               i % 2 == 0 ? ORD_PUT_REPLACE : ORD_PUT_ANY);
    }
    put_call(key_of(first[1]), 40, ORD_PUT_ADD);  // refused: stored
    put_call(key_of(900), 40, ORD_PUT_REPLACE);   // refused: missing
    delete_call(key_of(901));                     // refused: missing
    note_call("author", "second author, longer than the first");
    note_call("purpose", "");
    note_call("purpose", "");  // refused: missing
    verify_call();
    close_call();
    open_call();
    // Keys 10 to 41 in order: whole pages lose every record.
    for (int id = 10; id < 42; ++id) delete_call(key_of(id));
    note_call("stage", "deleted a run");
    flush_call();
    for (int id = 100; id < 120; ++id) {
      put_call(key_of(id), record_length(), ORD_PUT_ANY);
    }
    for (int i = 0; i < 10; ++i) {
      delete_call(key_of(first[static_cast<std::size_t>(40 + i)]));
    }
    put_call(key_of(105), at_page_size(6000), ORD_PUT_REPLACE);
    note_call("stage", "last");
    for (int id = 100; id < 116; ++id) delete_call(key_of(id));
    verify_call();
    close_call();
    // A flush with nothing to write, then every record deleted (the files
    // back to their smallest), a few puts into the empty dataset, a flush
    // after a note alone, and the last close.
    open_call();
    flush_call();
    const std::vector<std::string> left = stored_keys();
    for (const std::string& key : left) delete_call(key);
    verify_call();
    for (int id = 200; id < 206; ++id) {
      put_call(key_of(id), record_length(), ORD_PUT_ADD);
    }
    flush_call();
    note_call("stage", "after the flush");
    flush_call();
    close_call();
  }

  std::vector<std::string> stored_keys() const {
    std::vector<std::string> keys;
    for (const auto& [key, serial] : model_.records) keys.push_back(key);
    return keys;
  }

  // Makes the dataset, snapshots its files, records the run and builds the
  // timeline.
  void record_run() {
    ASSERT_EQ(create(kKeyLength, kLayout, kDatasetName), 0);
    // The create leaves the dataset closed: its data, first-key and map
    // files, no lock file and no log.
    FileSet snapshot;
    for (const auto& entry : fs::directory_iterator(dir())) {
      snapshot[entry.path().filename().string()] =
          read_file(entry.path().string());
    }
    std::vector<std::string> present;
    for (const auto& [name, bytes] : snapshot) present.push_back(name);
    ASSERT_EQ(present,
              (std::vector<std::string>{"ds.OXD", "ds.OXF", "ds.OXM"}));
    calls_.push_back({CallKind::kCreate, "ODXCREATE", 0});
    states_.push_back(model_);
    OrdxHookObserveFiles(observe, &seen_);
    run_script();
    OrdxHookObserveFiles(nullptr, nullptr);
    if (handle_ != 0) (void)close(handle_);
    ASSERT_FALSE(HasFailure()) << "the run itself went wrong";

    // The run's own result, read back as it was left.
    int16_t h = 0;
    ASSERT_EQ(open(h, kDatasetName), 0);
    const Read end = read_content(h);
    EXPECT_EQ(end.rc, 0) << end.trouble;
    EXPECT_EQ(differences(end, model_), "");
    EXPECT_EQ(close(h), 0);
    EXPECT_EQ(check(kDatasetName), "");
    EXPECT_FALSE(exists(file('J', kDatasetName)));

    const std::string trouble = timeline_.build(snapshot, seen_, dir());
    ASSERT_EQ(trouble, "") << "events the replay cannot place";
    expect_run_covers_what_matters();
    index_calls();
  }

  // The run must reach the paths the cuts are meant to test: many logged
  // calls, a data file that grows past twenty pages and shrinks again,
  // records of several fragments, the log deleted at every close.
  void expect_run_covers_what_matters() const {
    int log_writes = 0;
    int log_deletes = 0;
    int data_shrinks = 0;
    int64_t data_length = 0;
    int64_t data_longest = 0;
    for (const Op& op : timeline_.ops()) {
      if (op.name == "ds.OXJ" && op.kind == Op::kWrite) ++log_writes;
      if (op.name == "ds.OXJ" && op.kind == Op::kDelete) ++log_deletes;
      if (op.name != "ds.OXD") continue;
      if (op.kind == Op::kSetLength) {
        if (op.offset < data_length) ++data_shrinks;
        data_length = op.offset;
      } else if (op.kind == Op::kWrite) {
        data_length = std::max<int64_t>(
            data_length, op.offset + static_cast<int64_t>(op.bytes.size()));
      }
      data_longest = std::max(data_longest, data_length);
    }
    // Over two pages where a record can be, else over one.
    const std::size_t page = page_size_;
    const std::size_t long_value = 2 * page < kLongestNotes ? 2 * page : page;
    int long_values = 0;
    for (const std::string& v : values_) {
      if (v.size() > long_value) ++long_values;
    }
    EXPECT_GT(log_writes, 100);
    EXPECT_EQ(log_deletes, 3);  // at each close
    EXPECT_GT(data_longest, 20 * static_cast<int64_t>(page));
    EXPECT_GT(data_shrinks, 0) << "the data file never shrank";
    EXPECT_GT(long_values, 3);
  }

  // For each count of ops applied: the last call that had returned, and
  // the last flush or close (or the create) that had returned 0.
  void index_calls() {
    const std::vector<Op>& ops = timeline_.ops();
    returned_.assign(ops.size() + 1, 0);
    durable_.assign(ops.size() + 1, 0);
    for (std::size_t i = 0; i < ops.size(); ++i) {
      returned_[i + 1] = returned_[i];
      durable_[i + 1] = durable_[i];
      if (ops[i].kind != Op::kCallEnd) continue;
      returned_[i + 1] = ops[i].call;
      const Call& call = calls_[ops[i].call];
      if ((call.kind == CallKind::kFlush || call.kind == CallKind::kClose) &&
          call.rc == 0) {
        durable_[i + 1] = ops[i].call;
      }
    }
  }

  // ---- comparing with the model ----

  std::string value_story(const std::string& key,
                          const std::string& value) const {
    for (std::size_t i = 0; i < values_.size(); ++i) {
      if (values_[i] == value) {
        return "value #" + std::to_string(i) +
               (value.rfind(key + "/", 0) == 0 ? "" : " of another key");
      }
    }
    return "a value never written (" + std::to_string(value.size()) +
           " bytes: " + value.substr(0, 40) + ")";
  }

  // What differs between `got` and `want`, one line each (empty: equal).
  std::string differences(const Read& got, const Content& want,
                          std::size_t limit = 6) const {
    std::vector<std::string> lines;
    for (const auto& [key, serial] : want.records) {
      const auto it = got.records.find(key);
      if (it == got.records.end()) {
        lines.push_back("record " + key + " missing (want value #" +
                        std::to_string(serial) + ")");
      } else if (it->second != values_[serial]) {
        lines.push_back("record " + key + " holds " +
                        value_story(key, it->second) + ", want value #" +
                        std::to_string(serial));
      }
    }
    for (const auto& [key, value] : got.records) {
      if (want.records.count(key) == 0) {
        lines.push_back("record " + key + " present (" +
                        value_story(key, value) + "), want none");
      }
    }
    if (got.notes != want.notes) {
      std::string line = "notes {";
      for (const auto& [n, v] : got.notes) line += n + "=" + v + ";";
      line += "}, want {";
      for (const auto& [n, v] : want.notes) line += n + "=" + v + ";";
      lines.push_back(line + "}");
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size() && i < limit; ++i) {
      out += "  " + lines[i] + "\n";
    }
    if (lines.size() > limit) {
      out += "  ... " + std::to_string(lines.size() - limit) + " more\n";
    }
    return out;
  }

  bool same(const Read& got, const Content& want) const {
    if (got.records.size() != want.records.size() || got.notes != want.notes) {
      return false;
    }
    for (const auto& [key, serial] : want.records) {
      const auto it = got.records.find(key);
      if (it == got.records.end() || it->second != values_[serial]) {
        return false;
      }
    }
    return true;
  }

  // The state in [lo, hi] that `got` equals, or -1.
  long matching_state(const Read& got, std::size_t lo, std::size_t hi) const {
    hi = std::min(hi, states_.size() - 1);
    for (std::size_t k = lo; k <= hi; ++k) {
      if (same(got, states_[k])) return static_cast<long>(k);
    }
    return -1;
  }

  std::string call_name(std::size_t i) const {
    if (i >= calls_.size()) return "(none)";
    return "call " + std::to_string(i) + " " + calls_[i].what;
  }

  // ---- one cut ----

  // Lays `files` down in a fresh directory and returns the dataset's name
  // there.
  std::string lay_down(const FileSet& files) const {
    const fs::path where = dir() / "replay";
    fs::remove_all(where);
    fs::create_directory(where);
    for (const auto& [name, bytes] : files) {
      std::ofstream out(where / name, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
      if (!out) ADD_FAILURE() << "cannot write " << (where / name);
    }
    return (where / kDatasetName).string();
  }

  // Lays `files` down, the files of the cut after the first `n` ops, then
  // opens, reads, closes and checks the dataset there; `m` is where the
  // next change (or commit, for a power loss) comes. Returns what is wrong
  // (empty when nothing is).
  std::string examine(Loss loss, std::size_t n, std::size_t m,
                      const FileSet& files) const {
    const std::string base = lay_down(files);
    std::string wrong;
    int16_t h = 0;
    const HostText p(base);
    const int opened = ODXOPEN(p.get(), &h);
    if (opened != 0) {
      const int16_t none = 0;
      int16_t diagnostic = 0;
      (void)ODXEXTENDEDERROR(&none, &diagnostic);
      return "ODXOPEN gave " + std::to_string(opened) + " (diagnostic " +
             std::to_string(diagnostic) + ")\n";
    }
    const Read got = read_content(h);
    if (got.rc != 0) {
      wrong += "reading gave " + std::to_string(got.rc) + " at " + got.trouble +
               "\n";
    }
    if (const int closed = ODXCLOSE(&h); closed != 0) {
      wrong += "ODXCLOSE gave " + std::to_string(closed) + "\n";
    }
    if (fs::exists(base + ".OXJ")) wrong += "the log stayed after the close\n";
    for (const auto& problem :
         check::check_dataset(check::dataset_files(base + ".OXD"))) {
      wrong +=
          "checker: " + std::string(check::problem_kind_name(problem.kind)) +
          ": " + problem.message + "\n";
    }
    if (got.rc != 0) return wrong;

    // The spans of states allowed at the cut's two ends.
    const auto lowest = [&](std::size_t at) {
      return loss == Loss::kProcessCrash ? returned_[at] : durable_[at];
    };
    for (const std::size_t at : {n, m}) {
      const std::size_t lo = lowest(at);
      const std::size_t hi = returned_[at] + 1;
      if (matching_state(got, lo, hi) >= 0) continue;
      // Tell the differences from the nearest allowed state.
      std::size_t best = lo;
      std::size_t fewest = SIZE_MAX;
      for (std::size_t k = lo; k <= std::min(hi, states_.size() - 1); ++k) {
        const std::string d = differences(got, states_[k], SIZE_MAX);
        const auto lines =
            static_cast<std::size_t>(std::count(d.begin(), d.end(), '\n'));
        if (lines < fewest) {
          fewest = lines;
          best = k;
        }
      }
      wrong += "content is no state from after " + call_name(lo) +
               " to after " + call_name(std::min(hi, calls_.size() - 1)) +
               " (allowed " +
               (at == n ? "at the cut" : "just before the next change") +
               "); against the state after " + call_name(best) + ":\n" +
               differences(got, states_[best]);
      break;
    }
    return wrong;
  }

  // The files of `cut`: for a power loss, the changes that are not yet
  // durable drawn from its seed and place.
  FileSet laid_down(const Cut& cut) const {
    if (cut.loss == Loss::kProcessCrash) {
      return timeline_.files_after(cut.n, nullptr, cut.torn);
    }
    std::mt19937 rng(cut.seed * 1000003U + static_cast<uint32_t>(cut.n));
    return timeline_.files_after(cut.n, &rng);
  }

  // Which cuts: after each op that changes the files (for a power loss,
  // also after each commit), and before the first op.
  std::vector<std::size_t> cut_points(Loss loss) const {
    std::vector<std::size_t> cuts{0};
    const std::vector<Op>& ops = timeline_.ops();
    for (std::size_t i = 0; i < ops.size(); ++i) {
      if (counts(loss, ops[i])) cuts.push_back(i + 1);
    }
    return cuts;
  }

  static bool counts(Loss loss, const Op& op) {
    return op.changes_files() ||
           (loss == Loss::kPowerLoss &&
            (op.kind == Op::kCommit || op.kind == Op::kCommitDirectory));
  }

  // Every cut up to everyCutUpTo, then the rest evenly within the budget.
  std::vector<std::size_t> within_budget(
      const std::vector<std::size_t>& cuts) const {
    const std::size_t every = budget_.everyCutUpTo;
    if (cuts.size() <= budget_.budget) return cuts;
    std::vector<std::size_t> chosen(cuts.begin(),
                                    cuts.begin() + static_cast<long>(every));
    const std::size_t rest = cuts.size() - every;
    const std::size_t room = budget_.budget - every;
    for (std::size_t i = 0; i < room; ++i) {
      chosen.push_back(cuts[every + i * rest / room]);
    }
    chosen.push_back(cuts.back());
    return chosen;
  }

  // Replays the chosen cuts; every failure is a test failure, the first
  // few told in full. A process crash also stops each write halfway.
  void replay(Loss loss, uint32_t seed) {
    const std::vector<Op>& ops = timeline_.ops();
    const std::vector<std::size_t> cuts = cut_points(loss);
    const std::vector<std::size_t> chosen = within_budget(cuts);
    const auto started = std::chrono::steady_clock::now();
    int failed = 0;
    int replayed = 0;
    const auto try_cut = [&](const Cut& cut, std::size_t m) {
      ++replayed;
      const std::string wrong = examine(cut.loss, cut.n, m, laid_down(cut));
      if (wrong.empty()) return;
      ++failed;
      if (told_ == kFailuresTold) return;
      ++told_;
      ADD_FAILURE() << describe_cut(cut) << ":\n"
                    << wrong << "files the process left:"
                    << describe_files(timeline_.files_after(cut.n, nullptr))
                    << "\nfiles laid down:" << describe_files(laid_down(cut))
                    << "\n";
    };
    for (const std::size_t n : chosen) {
      std::size_t m = n;
      while (m < ops.size() && !counts(loss, ops[m])) ++m;
      try_cut({loss, seed, n, std::nullopt}, m);
      // Halfway through a write, no later instant shares its files.
      if (loss == Loss::kProcessCrash && n > 0 &&
          ops[n - 1].kind == Op::kWrite && ops[n - 1].bytes.size() > 1) {
        try_cut({loss, seed, n, ops[n - 1].bytes.size() / 2}, n);
      }
    }
    const double seconds = std::chrono::duration<double>(
                               std::chrono::steady_clock::now() - started)
                               .count();
    std::cout << "[ crash    ] page size " << page_size_ << ", "
              << (loss == Loss::kProcessCrash ? "process crash" : "power loss")
              << (loss == Loss::kPowerLoss ? " seed " + std::to_string(seed)
                                           : std::string())
              << ": " << ops.size() << " ops, " << cuts.size() << " cuts, "
              << replayed << " replayed in " << seconds << " s, " << failed
              << " failed\n";
    EXPECT_EQ(failed, 0);
  }

  std::string describe_cut(const Cut& cut) const {
    const std::vector<Op>& ops = timeline_.ops();
    const std::size_t n = cut.n;
    std::string where =
        n == 0 ? std::string("before the first") : describe(ops[n - 1]);
    if (cut.torn) {
      where += ", of which only " + std::to_string(*cut.torn) +
               " bytes were written";
    }
    return (cut.loss == Loss::kProcessCrash
                ? std::string("process crash")
                : "power loss (seed " + std::to_string(cut.seed) + ")") +
           " after op " + std::to_string(n) + " of " +
           std::to_string(ops.size()) + " (" + where + "), during " +
           call_name(returned_[n] + 1) + ", last returned " +
           call_name(returned_[n]) + ", last flush or close " +
           call_name(durable_[n]);
  }

  std::vector<Seen> seen_;
  Timeline timeline_;
  std::vector<Call> calls_;      // [0] is the create
  std::vector<Content> states_;  // [i]: after calls_[i]
  std::vector<std::string> values_;
  Content model_;
  std::vector<std::size_t> returned_;
  std::vector<std::size_t> durable_;
  std::mt19937 rng_{20240611};
  int16_t handle_ = 0;
  int told_ = 0;
  ReplayBudget budget_ = kReferenceBudget;
};

TEST_P(DatasetCrashTest, ProcessCrashAtEveryChangeRecoversEveryReturnedCall) {
  const SyncOff sync_off;
  ASSERT_NO_FATAL_FAILURE(record_run());
  replay(Loss::kProcessCrash, 0);
}

TEST_P(DatasetCrashTest, PowerLossKeepsEveryCallBeforeTheLastFlushOrClose) {
  const SyncOff sync_off;
  ASSERT_NO_FATAL_FAILURE(record_run());
  for (std::size_t i = 0; i < budget_.powerLossSeeds; ++i) {
    replay(Loss::kPowerLoss, kPowerLossSeeds[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(PageSizes, DatasetCrashTest,
                         ::testing::ValuesIn(kTestedPageSizes), PageSizeName());

}  // namespace
}  // namespace recmgr::lifecycle
