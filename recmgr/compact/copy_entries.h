// recmgr/compact/copy_entries.h - every entry of a dataset copied, in key
// order, into an empty one: the primary records and the secondary index
// keys alike, since both are records of the page engine. Part of the
// compaction.
//
// The engine splits a page at the insertion point (recmgr/engine/split.h),
// so entries appended in ascending order fill each page until the next one
// does not fit, and a record's data is cut into fragments by the page size
// of the dataset it goes to. Copying the index keys in their own order
// matters: a record put with its secondary keys would send them to their
// places in another key range one by one, splitting pages there half full.
#ifndef ORDX_RECMGR_COMPACT_COPY_ENTRIES_H
#define ORDX_RECMGR_COMPACT_COPY_ENTRIES_H

#include "recmgr/files/control_block.h"

namespace recmgr::compact {

// Walks `from` from its first entry and appends each record (its
// fragments gathered) under its key to `to`, whose cursor stands after its
// last entry. Returns 0; 333 when a record does not start where the walk
// expects one (a stray fragment: a damaged dataset is not copied); a code
// of the walk (its lastError), of view_record or of insert_fragments (11:
// the new page size leaves too few page slots).
// REQUIRES: both are attached; `to` holds no entry and its keySlotSize is
// that of `from`.
[[nodiscard]] int copy_entries(files::ControlBlock& from,
                               files::ControlBlock& to);

}  // namespace recmgr::compact

#endif  // ORDX_RECMGR_COMPACT_COPY_ENTRIES_H
