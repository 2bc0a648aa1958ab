// recmgr/exports/library_entry.h - load and unload of the record manager: the
// close that unload runs and the ordinal-only close_task_datasets. WEP is
// declared in include/ordxmgr.h.
#ifndef ORDX_RECMGR_EXPORTS_LIBRARY_ENTRY_H
#define ORDX_RECMGR_EXPORTS_LIBRARY_ENTRY_H

#include <cstdint>

#include "recmgr/exports/handle_table.h"

namespace recmgr::exports {

// The full close of one dataset that WEP and ordinal 31 run: the
// lifecycle's release_dataset.
ReleaseRoutine library_release_routine();

// Ordinal 31: under the frame lock, closes the calling task's datasets and
// empties the handle table (HandleTable::close_task with the library's
// close). Returns that result.
int16_t close_task_datasets();

}  // namespace recmgr::exports

#endif  // ORDX_RECMGR_EXPORTS_LIBRARY_ENTRY_H
