// tools/closed_dataset.cc - a dataset read from its files must be there and
// closed. Part of the command-line tool.
#include "tools/closed_dataset.h"

#include <cstdint>
#include <iostream>
#include <vector>

#include "recmgr/check/read_file.h"
#include "recmgr/pager/log_state.h"
#include "tools/dataset_session.h"
#include "tools/exit_status.h"
#include "tools/report.h"

namespace tools {

namespace {

using recmgr::check::FileState;
using recmgr::check::probe_file;

// A program that has the dataset open holds its lock file, and its data
// and map files.
bool held_elsewhere(const recmgr::files::DatasetNames& names) {
  return probe_file(names.data) == FileState::kHeld ||
         probe_file(names.lock) == FileState::kHeld ||
         probe_file(names.map) == FileState::kHeld;
}

// The whole file at `path` into `bytes`, when it is there and at most
// `longest` bytes long; `missing` tells a file that is not there.
bool read_whole(const char* path, uint64_t longest, std::vector<uint8_t>& bytes,
                bool& missing) {
  recmgr::check::ReadFile file;
  missing = false;
  if (!file.open(path, missing) || file.length() > longest) return false;
  bytes.resize(static_cast<std::size_t>(file.length()));
  return file.read_at(0, bytes);
}

// The log at `path` judged against the files as they are; no record when
// there is no log or it cannot be read.
recmgr::pager::LogJudgement judge_log_file(
    const recmgr::files::DatasetNames& names) {
  using namespace recmgr::pager;
  // A log passes 8 MiB only by one record before it is emptied.
  constexpr uint64_t kLongestLog = uint64_t{64} << 20;
  std::vector<uint8_t> log;
  std::vector<uint8_t> map;
  bool missing = false;
  if (!read_whole(names.journal, kLongestLog, log, missing) || log.empty() ||
      !read_whole(names.map, kLongestMapFile, map, missing)) {
    return {};
  }
  recmgr::check::ReadFile data;
  recmgr::check::ReadFile index;
  if (!data.open(names.data, missing)) return {};
  DiskFiles disk;
  disk.dataLength = static_cast<uint32_t>(data.length());
  if (index.open(names.index, missing)) {
    disk.firstKeyLength = static_cast<uint32_t>(index.length());
  }
  disk.map = map;
  return judge_log(log, disk);
}

}  // namespace

void note_log_to_replay(const recmgr::files::DatasetNames& names) {
  using recmgr::pager::LogVerdict;
  const recmgr::pager::LogJudgement judgement = judge_log_file(names);
  if (judgement.verdict == LogVerdict::kNothingToReplay) return;
  if (judgement.verdict == LogVerdict::kReplay) {
    std::cerr << "ordx: note: the log " << names.journal << " holds "
              << judgement.records
              << " call(s) the files do not have yet (the dataset was not "
                 "closed); this command reads the files with them applied in "
                 "memory, writing nothing, and the next command that opens "
                 "the dataset writes them into the files\n";
    return;
  }
  std::cerr << "ordx: note: the log " << names.journal << " is "
            << recmgr::pager::verdict_text(judgement.verdict) << " ("
            << judgement.records
            << " call(s)); the next open refuses it and changes nothing, "
               "and 'ordx recover NAME --discard-log --yes' sets it aside so "
               "that the files open as they are\n";
}

int refuse_absent_or_busy(const std::string& name,
                          const recmgr::files::DatasetNames& names) {
  if (probe_file(names.data) == FileState::kMissing) {
    return report_tool_failure("there is no dataset '" + name +
                               "': its data file " + names.data +
                               " does not exist");
  }
  const int held = retry_while_busy(
      [&] { return held_elsewhere(names) ? kExitBusy : kExitOk; });
  return held == kExitBusy ? report_busy(name) : kExitOk;
}

}  // namespace tools
