// recmgr/records/key_search.h - the four searches of ODXGET over the key
// engine, each starting from a key's remembered position (currentKey of
// its descriptor) rather than from the engine's cursor, so that the keys'
// positions stay independent of each other and of every other call. Part
// of the record operations layer.
//
// Position (currentKey, without the key tag):
//   empty                 before the key's first index key
//   first byte FFh        after its last one
//   primary key           on that record
//   value 01h primary     on that secondary index key
//   bare value            where an equal search for the value left it
//
//   search    found                        not found
//   equal     the index key found          the value given
//   next      the index key found          after the last (first byte FFh)
//   previous  the index key found          before the first (empty)
//   current   the index key found          unchanged
//
// A search stopped by an engine failure (a step returning nothing with
// lastError set) returns that code and leaves the position as it was at
// that moment.
//
// Each search starts where a search by key for the position would put the
// engine's cursor; while nothing has changed since the key's last search
// it takes that place from where the last search left the cursor instead
// (step_memo.h), so that a run of next or previous steps does not search
// the page again for every step. The answers are the same either way.
#ifndef ORDX_RECMGR_RECORDS_KEY_SEARCH_H
#define ORDX_RECMGR_RECORDS_KEY_SEARCH_H

#include "recmgr/files/control_block.h"
#include "recmgr/layout/key_descriptor.h"
#include "recmgr/records/flag_words.h"
#include "recmgr/records/key_text.h"

namespace recmgr::records {

// What a successful search yields.
struct KeyHit {
  KeyText found;    // the key found: the given key for the equal search,
                    // else the primary key or the secondary value stored
  KeyText primary;  // the primary key of the record found
};

// Runs the search `mode` for the key of descriptor `d` with the key given
// `given` (blank-normalised; used by the equal search only) and moves the
// key's position as tabled above. Returns 0 with `hit` filled; 6 for an
// equal search with an empty key or one longer than the key allows (the
// position is not moved); 1 (ORD_NOT_FOUND) when there is no such key or no
// further key; or the engine's lastError.
// REQUIRES: `cb` is attached and `d` is one of its descriptors.
[[nodiscard]] int run_search(files::ControlBlock& cb, layout::KeyDescriptor& d,
                             SearchMode mode, const KeyText& given,
                             KeyHit& hit);

}  // namespace recmgr::records

#endif  // ORDX_RECMGR_RECORDS_KEY_SEARCH_H
