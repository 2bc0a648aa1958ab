// tools/closed_dataset.cc - a dataset read from its files must be there and
// closed. Part of the command-line tool.
#include "tools/closed_dataset.h"

#include "recmgr/check/read_file.h"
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

}  // namespace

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
