// tests/recmgr/compact/compact_crash_slow_test.cc - a process crash or a
// power loss at every change a compaction makes to the files: the next
// open must find the old dataset whole or the new one whole, never
// neither and never a mix, and a compaction must then go through.
//
// A file observer records one compaction (2048-byte pages to 4096) of a
// dataset of records of one and of many fragments, two secondary keys and
// notes: every write, length change, making, deletion, rename and commit
// that reaches a file. For a cut after any change the files are laid down
// again in a directory of their own as the cut leaves them:
//   - a process crash: every change made before the cut is there, and a
//     write may be cut in half;
//   - a power loss: a file has what it held at its last commit, and each
//     change after that is there or lost at random; each making, deletion
//     or rename since the last directory commit happened or not at random.
// The dataset is then opened there: it must hold every record, index key
// and note it held before, its three files must be byte for byte the old
// ones or the new ones once it is closed, no swap record may be left, and
// the checker must find it sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "tests/recmgr/compact/compact_fixture.h"
#include "tests/recmgr/support/file_timeline.h"

namespace recmgr::compact::testing {
namespace {

namespace fs = std::filesystem;

using recmgr::testing::describe;
using recmgr::testing::FileSet;
using recmgr::testing::observe;
using recmgr::testing::Op;
using recmgr::testing::Seen;
using recmgr::testing::Timeline;

constexpr uint32_t kPowerLossSeeds[] = {5, 17, 29, 41, 53, 67, 79, 97};
constexpr int kFailuresTold = 8;

enum class Loss { kProcessCrash, kPowerLoss };

class CompactCrashTest : public CompactTest {
 protected:
  // Commits cost time and prove nothing here (the observer is told of them
  // all the same): ORDX_SYNC=off for the test, the old setting back after.
  void SetUp() override {
    if (const char* old = std::getenv("ORDX_SYNC"); old != nullptr) {
      sync_ = old;
    }
    setenv("ORDX_SYNC", "off", 1);
    CompactTest::SetUp();
  }
  void TearDown() override {
    CompactTest::TearDown();
    if (sync_) {
      setenv("ORDX_SYNC", sync_->c_str(), 1);
    } else {
      unsetenv("ORDX_SYNC");
    }
  }

  // Fills the dataset, keeps its content and files, and records one
  // compaction of it.
  void record_compaction() {
    ASSERT_NO_FATAL_FAILURE(make_filled(2048, 400, 31));
    before_ = content();
    old_ = three_files(dir());
    FileSet snapshot;
    for (const auto& entry : fs::directory_iterator(dir())) {
      snapshot[entry.path().filename().string()] =
          read_file(entry.path().string());
    }
    ASSERT_EQ(snapshot.size(), 3u) << "the data, first-key and map files";
    OrdxHookObserveFiles(observe, &seen_);
    const int rc = compact(4096);
    OrdxHookObserveFiles(nullptr, nullptr);
    ASSERT_EQ(rc, ORD_OK);
    new_ = three_files(dir());
    ASSERT_NE(new_, old_);
    ASSERT_EQ(timeline_.build(snapshot, seen_, dir()), "");
    expect_run_covers_the_swap();
  }

  // The run must reach what the cuts are to test: the new files written
  // and forced, the swap record made and deleted, three renames.
  void expect_run_covers_the_swap() const {
    int renames = 0;
    int record_ops = 0;
    int new_writes = 0;
    for (const Op& op : timeline_.ops()) {
      if (op.kind == Op::kRename) ++renames;
      if (op.name == "ds.OXC") ++record_ops;
      if (op.kind == Op::kWrite && op.name.starts_with("ds.NX")) ++new_writes;
    }
    EXPECT_EQ(renames, 3);
    EXPECT_GE(record_ops, 3) << "made, written, committed, deleted";
    EXPECT_GT(new_writes, 40);
  }

  static std::vector<Bytes> three_files(const fs::path& where) {
    std::vector<Bytes> files;
    for (const char* ext : {".OXD", ".OXF", ".OXM"}) {
      std::ifstream in(where / (std::string("ds") + ext), std::ios::binary);
      files.emplace_back(std::istreambuf_iterator<char>(in),
                         std::istreambuf_iterator<char>());
    }
    return files;
  }

  fs::path lay_down(const FileSet& files) const {
    const fs::path where = dir() / "replay";
    fs::remove_all(where);
    fs::create_directory(where);
    for (const auto& [name, bytes] : files) {
      std::ofstream out(where / name, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
    return where;
  }

  // Opens the dataset laid down from `files`, reads and closes it, checks
  // it, then compacts it again. Returns what is wrong (empty: nothing).
  std::string examine(const FileSet& files, bool compact_again) {
    const fs::path where = lay_down(files);
    const std::string name = (where / "ds").string();
    std::string wrong;
    Content got = content(name);
    if (got.pageSize != 2048 && got.pageSize != 4096) {
      wrong += "page size " + std::to_string(got.pageSize) + "\n";
    }
    got.pageSize = before_.pageSize;
    if (got.records != before_.records) wrong += "the records differ\n";
    if (got.byName != before_.byName || got.byCity != before_.byCity) {
      wrong += "an index differs\n";
    }
    if (!(got == before_)) wrong += "the content differs\n";
    if (exists((where / "ds.OXC").string())) wrong += "a swap record stayed\n";
    const std::vector<Bytes> now = three_files(where);
    if (now != old_ && now != new_) {
      wrong += "the files are neither the old nor the new ones\n";
    }
    const std::string problems = check(name);
    if (!problems.empty()) wrong += "checker: " + problems;
    if (compact_again && wrong.empty()) {
      if (const int rc = compact(0, name); rc != ORD_OK) {
        wrong += "a compaction afterwards gave " + std::to_string(rc) + "\n";
      } else if (content(name).records != before_.records) {
        wrong += "a compaction afterwards lost records\n";
      }
    }
    return wrong;
  }

  // Replays every cut of `loss`; a process crash also halves each write.
  void replay(Loss loss, uint32_t seed) {
    const std::vector<Op>& ops = timeline_.ops();
    const auto started = std::chrono::steady_clock::now();
    int replayed = 0;
    int failed = 0;
    const auto try_cut = [&](std::size_t n, const FileSet& files,
                             const std::string& where) {
      ++replayed;
      const std::string wrong =
          examine(files, loss == Loss::kProcessCrash && where.empty());
      if (wrong.empty()) return;
      ++failed;
      if (told_++ < kFailuresTold) {
        ADD_FAILURE() << (loss == Loss::kProcessCrash
                              ? std::string("process crash")
                              : "power loss (seed " + std::to_string(seed) +
                                    ")")
                      << " after op " << n << " of " << ops.size() << " ("
                      << (n == 0 ? "before the first" : describe(ops[n - 1]))
                      << where << "):\n"
                      << wrong;
      }
    };
    for (std::size_t n = 0; n <= ops.size(); ++n) {
      const bool counts =
          n == 0 || ops[n - 1].changes_files() || loss == Loss::kPowerLoss;
      if (!counts) continue;
      if (loss == Loss::kProcessCrash) {
        try_cut(n, timeline_.files_after(n, nullptr), "");
        if (n > 0 && ops[n - 1].kind == Op::kWrite &&
            ops[n - 1].bytes.size() > 1) {
          const std::size_t half = ops[n - 1].bytes.size() / 2;
          try_cut(n, timeline_.files_after(n, nullptr, half),
                  ", cut after " + std::to_string(half) + " bytes");
        }
      } else {
        std::mt19937 rng(seed * 1000003U + static_cast<uint32_t>(n));
        try_cut(n, timeline_.files_after(n, &rng), "");
      }
    }
    const double seconds = std::chrono::duration<double>(
                               std::chrono::steady_clock::now() - started)
                               .count();
    std::cout << "[ crash    ] "
              << (loss == Loss::kProcessCrash
                      ? std::string("process crash")
                      : "power loss seed " + std::to_string(seed))
              << ": " << ops.size() << " ops, " << replayed << " replayed in "
              << seconds << " s, " << failed << " failed\n";
    EXPECT_EQ(failed, 0);
  }

  Content before_;
  std::vector<Bytes> old_;
  std::vector<Bytes> new_;
  std::vector<Seen> seen_;
  Timeline timeline_;
  int told_ = 0;
  std::optional<std::string> sync_;
};

TEST_F(CompactCrashTest, ProcessCrashAtEveryChangeLeavesOldOrNewWhole) {
  ASSERT_NO_FATAL_FAILURE(record_compaction());
  replay(Loss::kProcessCrash, 0);
}

TEST_F(CompactCrashTest, PowerLossAtEveryChangeLeavesOldOrNewWhole) {
  ASSERT_NO_FATAL_FAILURE(record_compaction());
  for (const uint32_t seed : kPowerLossSeeds) replay(Loss::kPowerLoss, seed);
}

}  // namespace
}  // namespace recmgr::compact::testing
