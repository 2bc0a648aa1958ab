// tools/closed_dataset.cc - a dataset read from its files must be there and
// closed. Part of the command-line tool.
#include "tools/closed_dataset.h"

#include <cstdint>
#include <iostream>
#include <vector>

#include "recmgr/check/read_file.h"
#include "recmgr/pager/log_format.h"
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

// The whole records of the log at `path`: 0 when there is none, or the log
// cannot be read.
std::size_t records_in_log(const char* path) {
  recmgr::check::ReadFile log;
  bool missing = false;
  // A log passes 8 MiB only by one record before it is emptied.
  constexpr uint64_t kLongestLog = uint64_t{64} << 20;
  if (!log.open(path, missing) || log.length() == 0 ||
      log.length() > kLongestLog) {
    return 0;
  }
  std::vector<uint8_t> bytes(static_cast<std::size_t>(log.length()));
  if (!log.read_at(0, bytes)) return 0;
  return recmgr::pager::read_log(bytes, [](const auto&) { return true; })
      .records;
}

}  // namespace

void note_log_to_replay(const recmgr::files::DatasetNames& names) {
  const std::size_t calls = records_in_log(names.journal);
  if (calls == 0) return;
  std::cerr << "ordx: note: the log " << names.journal << " holds " << calls
            << " call(s) the files do not have yet (the dataset was not "
               "closed); this command reads the files without them, and the "
               "next command that opens the dataset replays them\n";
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
