// tests/recmgr/support/file_timeline.h - the crash tests' record of a run:
// the file events the platform reports (each write, length change, making,
// deletion, rename and commit, and the end of each call), turned into ops
// over file lives, and the files as a process crash or a power loss after
// any op leaves them.
#ifndef ORDX_TESTS_RECMGR_SUPPORT_FILE_TIMELINE_H
#define ORDX_TESTS_RECMGR_SUPPORT_FILE_TIMELINE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/test_hooks.h"
#include "tests/support/scratch_fixture.h"

namespace recmgr::testing {

using ordx_test::Bytes;

// One change the observer was told of, as it came.
struct Seen {
  OrdxFileEventKind kind = ORDX_FILE_WRITE;
  std::string path;
  std::string to;  // a rename's new name
  int64_t offset = 0;
  Bytes bytes;
  std::size_t callEnded = 0;  // non-zero: no event, the end of that call
};

inline void observe(void* context, const OrdxFileEvent* event) {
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

// One step of the run as the replay needs it. A file's life runs from its
// making (or the snapshot) to its deletion, and a rename moves it to
// another name; changes belong to a life.
struct Op {
  enum Kind {
    kWrite,
    kSetLength,
    kEmptied,  // made again over a live file: its length becomes 0
    kMake,     // a new life: the name now points to it
    kDelete,
    kRename,
    kCommit,
    kCommitDirectory,
    kCallEnd
  };
  Kind kind = kWrite;
  std::string name;
  std::string to;  // a rename's new name
  int life = -1;
  int64_t offset = 0;
  Bytes bytes;
  std::size_t call = 0;

  bool changes_files() const {
    return kind == kWrite || kind == kSetLength || kind == kEmptied ||
           kind == kMake || kind == kDelete || kind == kRename;
  }
};

inline std::string describe(const Op& op) {
  switch (op.kind) {
    case Op::kWrite:
      return "write of " + std::to_string(op.bytes.size()) + " bytes to " +
             op.name + " at " + std::to_string(op.offset);
    case Op::kSetLength:
      return "length of " + op.name + " set to " + std::to_string(op.offset);
    case Op::kEmptied:
      return op.name + " made again (cut to 0)";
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
    case Op::kCallEnd:
      return "end of call " + std::to_string(op.call);
  }
  return "?";
}

using FileSet = std::map<std::string, Bytes>;

inline void apply_write(Bytes& file, int64_t offset, const Bytes& bytes) {
  const auto at = static_cast<std::size_t>(offset);
  if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), 0);
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(at));
}

// The run turned into ops over file lives, from the snapshot of the files
// that existed when the recording began.
class Timeline {
 public:
  // Returns what could not be mapped (empty when all went well).
  std::string build(const FileSet& snapshot, const std::vector<Seen>& seen,
                    const std::filesystem::path& directory) {
    std::string trouble;
    std::map<std::string, int> live;
    for (const auto& [name, bytes] : snapshot) {
      live[name] = static_cast<int>(initial_.size());
      initial_.push_back(bytes);
    }
    snapshotLives_ = live;
    const std::filesystem::path home =
        std::filesystem::weakly_canonical(directory);
    for (const Seen& s : seen) {
      Op op;
      if (s.callEnded != 0) {
        op.kind = Op::kCallEnd;
        op.call = s.callEnded;
        ops_.push_back(std::move(op));
        continue;
      }
      const std::filesystem::path path(s.path);
      if (s.kind == ORDX_FILE_COMMIT_DIRECTORY) {
        if (std::filesystem::weakly_canonical(path) != home) {
          trouble += "a directory commit of " + s.path + "\n";
        }
        op.kind = Op::kCommitDirectory;
        ops_.push_back(std::move(op));
        continue;
      }
      if (std::filesystem::weakly_canonical(path.parent_path()) != home) {
        trouble += "a change to " + s.path + " outside the directory\n";
        continue;
      }
      op.name = path.filename().string();
      const auto it = live.find(op.name);
      const int life = it == live.end() ? -1 : it->second;
      op.offset = s.offset;
      op.life = life;
      switch (s.kind) {
        case ORDX_FILE_WRITE:
          op.kind = Op::kWrite;
          op.bytes = s.bytes;
          break;
        case ORDX_FILE_SET_LENGTH:
          op.kind = Op::kSetLength;
          break;
        case ORDX_FILE_CREATE:
          if (life >= 0) {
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
          op.to = std::filesystem::path(s.to).filename().string();
          if (std::filesystem::weakly_canonical(
                  std::filesystem::path(s.to).parent_path()) != home) {
            trouble += "a rename to " + s.to + " outside the directory\n";
          }
          if (life >= 0) {
            live.erase(op.name);
            live[op.to] = life;
          }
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
  // disk (a process crash). With it (a power loss), a change to a file
  // after the file's last commit, and a making, deletion or rename after
  // the last directory commit, each reached it or not at random. With `torn`,
  // op n - 1 is a write of which only the first `torn` bytes reached the file.
  FileSet files_after(std::size_t n, std::mt19937* rng,
                      std::optional<std::size_t> torn = std::nullopt) const {
    std::size_t directory_durable = 0;  // ops before this index are kept
    std::vector<std::size_t> life_durable(initial_.size(), 0);
    if (rng != nullptr) {
      for (std::size_t i = 0; i < n; ++i) {
        if (ops_[i].kind == Op::kCommitDirectory) directory_durable = i + 1;
        if (ops_[i].kind == Op::kCommit) life_durable[ops_[i].life] = i + 1;
      }
    }
    std::bernoulli_distribution coin(0.5);
    const auto reached = [&](bool durable) {
      return rng == nullptr || durable || coin(*rng);
    };
    std::vector<Bytes> bytes = initial_;
    std::map<std::string, int> entries = snapshotLives_;
    for (std::size_t i = 0; i < n; ++i) {
      const Op& op = ops_[i];
      switch (op.kind) {
        case Op::kMake:
          if (reached(i < directory_durable)) entries[op.name] = op.life;
          break;
        case Op::kDelete:
          if (reached(i < directory_durable)) entries.erase(op.name);
          break;
        case Op::kRename:
          if (reached(i < directory_durable)) {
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
        case Op::kCallEnd:
          break;
      }
    }
    FileSet out;
    for (const auto& [name, life] : entries) out[name] = bytes[life];
    return out;
  }

 private:
  std::vector<Bytes> initial_;  // each life's bytes at its start
  std::map<std::string, int> snapshotLives_;
  std::vector<Op> ops_;
};

}  // namespace recmgr::testing

#endif  // ORDX_TESTS_RECMGR_SUPPORT_FILE_TIMELINE_H
