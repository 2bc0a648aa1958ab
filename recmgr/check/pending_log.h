// recmgr/check/pending_log.h - the calls a dataset's log holds that its
// files lack (a program ended without closing it), applied in memory over
// the files as they are, so that the checker and the tool read the dataset
// as the next open will leave it, without writing anything. Part of the
// structural checker.
#ifndef ORDX_RECMGR_CHECK_PENDING_LOG_H
#define ORDX_RECMGR_CHECK_PENDING_LOG_H

#include <cstddef>
#include <string>

#include "recmgr/check/check_dataset.h"
#include "recmgr/check/read_file.h"
#include "recmgr/format/log_state.h"

namespace recmgr::check {

// What became of the log beside the files.
struct PendingLog {
  format::LogVerdict verdict = format::LogVerdict::kNothingToReplay;
  std::size_t records = 0;  // whole records in the log
  bool applied = false;     // they are applied over the files in memory
};

// Judges the log at `journal` (an empty path or no file: no log) against
// the open files as the open judges it, and when it is theirs applies its
// whole records over them (index may be closed: the dataset has no
// first-key file). A refused log, or one that cannot be read, is left out.
PendingLog apply_pending_log(const std::string& journal, ReadFile& data,
                             ReadFile& index, ReadFile& map);

// The judgement alone, of the log `files.journal` against the files named
// beside it (applied stays false).
PendingLog judge_pending_log(const DatasetFiles& files);

}  // namespace recmgr::check

#endif  // ORDX_RECMGR_CHECK_PENDING_LOG_H
