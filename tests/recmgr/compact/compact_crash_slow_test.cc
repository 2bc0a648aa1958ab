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

namespace recmgr::compact::testing {
namespace {

namespace fs = std::filesystem;

using FileSet = std::map<std::string, Bytes>;

constexpr uint32_t kPowerLossSeeds[] = {5, 17, 29, 41, 53, 67, 79, 97};
constexpr int kFailuresTold = 8;

// One change the observer was told of.
struct Seen {
  OrdxFileEventKind kind = ORDX_FILE_WRITE;
  std::string path;
  std::string to;  // a rename's new name
  int64_t offset = 0;
  Bytes bytes;
};

void observe(void* context, const OrdxFileEvent* event) {
  auto& seen = *static_cast<std::vector<Seen>*>(context);
  Seen s;
  s.kind = event->kind;
  s.path = event->path != nullptr ? event->path : "";
  s.offset = event->offset;
  const auto* data = static_cast<const uint8_t*>(event->data);
  if (event->kind == ORDX_FILE_WRITE && data != nullptr) {
    s.bytes.assign(data, data + event->count);
  }
  if (event->kind == ORDX_FILE_RENAME && data != nullptr) {
    s.to.assign(reinterpret_cast<const char*>(data), event->count);
  }
  seen.push_back(std::move(s));
}

// A step of the run over file lives: a life runs from a file's making (or
// the snapshot) to its deletion, and a rename moves it to another name.
struct Op {
  enum Kind {
    kWrite,
    kSetLength,
    kEmptied,  // made again over a live file
    kMake,
    kDelete,
    kRename,
    kCommit,
    kCommitDirectory
  };
  Kind kind = kWrite;
  std::string name;
  std::string to;
  int life = -1;
  int64_t offset = 0;
  Bytes bytes;

  bool changes_files() const {
    return kind != kCommit && kind != kCommitDirectory;
  }
};

std::string describe(const Op& op) {
  switch (op.kind) {
    case Op::kWrite:
      return "write of " + std::to_string(op.bytes.size()) + " bytes to " +
             op.name + " at " + std::to_string(op.offset);
    case Op::kSetLength:
      return "length of " + op.name + " set to " + std::to_string(op.offset);
    case Op::kEmptied:
      return op.name + " made again";
    case Op::kMake:
      return op.name + " made";
    case Op::kDelete:
      return op.name + " deleted";
    case Op::kRename:
      return op.name + " renamed " + op.to;
    case Op::kCommit:
      return op.name + " committed";
    case Op::kCommitDirectory:
      return "directory committed";
  }
  return "?";
}

void apply_write(Bytes& file, int64_t offset, const Bytes& bytes) {
  const auto at = static_cast<std::size_t>(offset);
  if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), 0);
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(at));
}

class Timeline {
 public:
  // Returns what could not be placed (empty when all went well).
  std::string build(const FileSet& snapshot, const std::vector<Seen>& seen,
                    const fs::path& directory) {
    std::string trouble;
    std::map<std::string, int> live;
    for (const auto& [name, bytes] : snapshot) {
      live[name] = static_cast<int>(initial_.size());
      initial_.push_back(bytes);
    }
    snapshot_ = live;
    const fs::path home = fs::weakly_canonical(directory);
    for (const Seen& s : seen) {
      Op op;
      if (s.kind == ORDX_FILE_COMMIT_DIRECTORY) {
        if (fs::weakly_canonical(s.path) != home) {
          trouble += "a commit of directory " + s.path + "\n";
        }
        op.kind = Op::kCommitDirectory;
        ops_.push_back(std::move(op));
        continue;
      }
      const fs::path path(s.path);
      if (fs::weakly_canonical(path.parent_path()) != home) {
        trouble += "a change to " + s.path + " outside the directory\n";
        continue;
      }
      op.name = path.filename().string();
      const auto it = live.find(op.name);
      op.life = it == live.end() ? -1 : it->second;
      op.offset = s.offset;
      switch (s.kind) {
        case ORDX_FILE_WRITE:
          op.kind = Op::kWrite;
          op.bytes = s.bytes;
          break;
        case ORDX_FILE_SET_LENGTH:
          op.kind = Op::kSetLength;
          break;
        case ORDX_FILE_CREATE:
          if (op.life >= 0) {
            op.kind = Op::kEmptied;
          } else {
            op.kind = Op::kMake;
            op.life = static_cast<int>(initial_.size());
            initial_.emplace_back();
            live[op.name] = op.life;
          }
          break;
        case ORDX_FILE_DELETE:
          op.kind = Op::kDelete;
          live.erase(op.name);
          break;
        case ORDX_FILE_RENAME:
          op.kind = Op::kRename;
          op.to = fs::path(s.to).filename().string();
          if (fs::weakly_canonical(fs::path(s.to).parent_path()) != home) {
            trouble += "a rename to " + s.to + " outside the directory\n";
          }
          live.erase(op.name);
          live[op.to] = op.life;
          break;
        case ORDX_FILE_COMMIT:
          op.kind = Op::kCommit;
          break;
        default:
          trouble += "an event of kind " +
                     std::to_string(static_cast<int>(s.kind)) + "\n";
          continue;
      }
      if (op.life < 0) {
        trouble += describe(op) + ": no such file then\n";
        continue;
      }
      ops_.push_back(std::move(op));
    }
    return trouble;
  }

  const std::vector<Op>& ops() const { return ops_; }

  // The files after the first `n` ops. Without `rng` every op reached the
  // disk; with it, a change after its file's last commit and a change of
  // names after the last directory commit each did or did not. With
  // `torn`, op n - 1 is a write of which only `torn` bytes arrived.
  FileSet files_after(std::size_t n, std::mt19937* rng,
                      std::optional<std::size_t> torn = std::nullopt) const {
    std::size_t names_durable = 0;
    std::vector<std::size_t> life_durable(initial_.size(), 0);
    if (rng != nullptr) {
      for (std::size_t i = 0; i < n; ++i) {
        if (ops_[i].kind == Op::kCommitDirectory) names_durable = i + 1;
        if (ops_[i].kind == Op::kCommit) life_durable[ops_[i].life] = i + 1;
      }
    }
    std::bernoulli_distribution coin(0.5);
    const auto reached = [&](bool durable) {
      return rng == nullptr || durable || coin(*rng);
    };
    std::vector<Bytes> bytes = initial_;
    std::map<std::string, int> entries = snapshot_;
    for (std::size_t i = 0; i < n; ++i) {
      const Op& op = ops_[i];
      switch (op.kind) {
        case Op::kMake:
          if (reached(i < names_durable)) entries[op.name] = op.life;
          break;
        case Op::kDelete:
          if (reached(i < names_durable)) entries.erase(op.name);
          break;
        case Op::kRename:
          if (reached(i < names_durable)) {
            entries.erase(op.name);
            entries[op.to] = op.life;
          }
          break;
        case Op::kWrite:
          if (torn && i + 1 == n) {
            const auto part =
                static_cast<long>(std::min(*torn, op.bytes.size()));
            apply_write(bytes[op.life], op.offset,
                        Bytes(op.bytes.begin(), op.bytes.begin() + part));
          } else if (reached(i < life_durable[op.life])) {
            apply_write(bytes[op.life], op.offset, op.bytes);
          }
          break;
        case Op::kSetLength:
          if (reached(i < life_durable[op.life])) {
            bytes[op.life].resize(static_cast<std::size_t>(op.offset), 0);
          }
          break;
        case Op::kEmptied:
          if (reached(i < life_durable[op.life])) bytes[op.life].clear();
          break;
        case Op::kCommit:
        case Op::kCommitDirectory:
          break;
      }
    }
    FileSet out;
    for (const auto& [name, life] : entries) out[name] = bytes[life];
    return out;
  }

 private:
  std::vector<Bytes> initial_;
  std::map<std::string, int> snapshot_;
  std::vector<Op> ops_;
};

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
