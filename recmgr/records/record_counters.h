// recmgr/records/record_counters.h - the header counters the record
// operations keep: modificationCount (every put or delete that reaches
// its first write) and recordCount (records stored). Part of the record
// operations layer.
#ifndef ORDX_RECMGR_RECORDS_RECORD_COUNTERS_H
#define ORDX_RECMGR_RECORDS_RECORD_COUNTERS_H

#include "recmgr/files/control_block.h"

namespace recmgr::records {

// Adds 1 to modificationCount (wrapping) and marks the header dirty.
void count_modification(files::ControlBlock& cb);

// Adds 1 to recordCount, or takes 1 off it (never below 0), and marks the
// header dirty.
void count_record_added(files::ControlBlock& cb);
void count_record_removed(files::ControlBlock& cb);

}  // namespace recmgr::records

#endif  // ORDX_RECMGR_RECORDS_RECORD_COUNTERS_H
