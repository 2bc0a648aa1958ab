// tools/support/closed_dataset.h - what the commands that read a dataset's
// files themselves (check, salvage, dump, stat) rather than through the record
// manager ask of them: the dataset must be there, and not open in another
// program; a log left to replay is worth a note. Part of the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_CLOSED_DATASET_H
#define ORDX_TOOLS_SUPPORT_CLOSED_DATASET_H

#include <string>

#include "recmgr/files/dataset_names.h"

namespace tools {

// kExitOk when dataset `name` (files `names`) has a data file and no
// program holds its files; otherwise reports why and returns the exit
// status: a missing data file is a tool failure, a dataset open in another
// program is busy (after waiting as ordx --wait asks).
int refuse_absent_or_busy(const std::string& name,
                          const recmgr::files::DatasetNames& names);

// When the dataset's log holds calls its files lack yet (its program ended
// without closing it), says so on stderr: a command that reads the files
// themselves sees the dataset as it was before them, and the next open
// replays them. Says nothing when the log is missing or holds none. Notes
// as well a compaction's swap record that the next open is to act on.
void note_log_to_replay(const recmgr::files::DatasetNames& names);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_CLOSED_DATASET_H
