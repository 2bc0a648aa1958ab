// tools/support/closed_dataset.cc - a dataset read from its files must be there
// and closed. Part of the command-line tool.
#include "tools/support/closed_dataset.h"

#include <cstdint>
#include <iostream>
#include <vector>

#include "recmgr/check/pending_log.h"
#include "recmgr/check/read_file.h"
#include "tools/support/dataset_session.h"
#include "tools/support/exit_status.h"
#include "tools/support/report.h"

namespace tools {

namespace {

using recmgr::check::FileState;
using recmgr::check::probe_file;

// A program that has the dataset open holds its lock file, and its data
// and map files.
bool held_elsewhere(const recmgr::files::DatasetNames& names) {
  // The || short-circuits: the lock and map files are probed only while the earlier files are not
  // held, so one held file is enough to count the dataset as busy.
  return probe_file(names.data) == FileState::kHeld ||
         probe_file(names.lock) == FileState::kHeld ||
         probe_file(names.map) == FileState::kHeld;
}

// A swap record a compaction left: the files may be part old, part new
// until an open finishes the swap.
void note_swap_to_finish(const recmgr::files::DatasetNames& names) {
  // Nothing is printed when the swap names cannot be derived or the swap record file is missing;
  // only an existing record earns the note.
  recmgr::files::SwapNames swap;
  if (recmgr::files::derive_swap_names(names, swap) != 0 ||
      probe_file(swap.record) == FileState::kMissing) {
    return;
  }
  std::cerr << "ordx: note: a compaction left its swap record " << swap.record
            << ": the next command that opens the dataset ('ordx recover "
               "NAME') finishes replacing its files by the compacted ones, "
               "or drops a record cut short; this command reads the files "
               "as they stand\n";
}

}  // namespace

void note_log_to_replay(const recmgr::files::DatasetNames& names) {
  using recmgr::format::LogVerdict;
  // The swap note comes first, before anything the log judgement adds; each verdict below prints
  // at most one further note.
  note_swap_to_finish(names);
  const recmgr::check::PendingLog judgement = recmgr::check::judge_pending_log(
      {names.data, names.index, names.map, names.journal});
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
  // Every other verdict is worded by verdict_text with its call count, and points to recover
  // --discard-log as the way to open the files as they are.
  std::cerr << "ordx: note: the log " << names.journal << " is "
            << recmgr::format::verdict_text(judgement.verdict) << " ("
            << judgement.records
            << " call(s)); the next open refuses it and changes nothing, "
               "and 'ordx recover NAME --discard-log --yes' sets it aside so "
               "that the files open as they are\n";
}

int refuse_absent_or_busy(const std::string& name,
                          const recmgr::files::DatasetNames& names) {
  // The data file is checked once, before any waiting, so an absent dataset fails at once instead
  // of being waited on.
  if (probe_file(names.data) == FileState::kMissing) {
    return report_tool_failure("there is no dataset '" + name +
                               "': its data file " + names.data +
                               " does not exist");
  }
  // The probe is a lambda so that the wait can repeat it; it yields kExitBusy while any of the
  // three files is held, and only a final kExitBusy is reported as busy.
  const int held = retry_while_busy(
      [&] { return held_elsewhere(names) ? kExitBusy : kExitOk; });
  return held == kExitBusy ? report_busy(name) : kExitOk;
}

}  // namespace tools
