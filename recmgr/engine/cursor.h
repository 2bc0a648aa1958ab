// recmgr/engine/cursor.h - the one cursor of a dataset and the operations
// that move it: exact search, stepping forwards and backwards, the current
// entry, the first and last positions, and the check that lets a search
// resume where a known entry stands. Part of the page engine.
//
// The cursor is the page in the buffer (currentPage), cursorOffset (an
// entry or the page's terminator; 0 = no cursor) and cursorBetween:
//
//   cursorBetween 0  on the entry at cursorOffset (last found or returned)
//   cursorBetween 1  before the entry or terminator at cursorOffset: an
//                    insertion point, the start, or the end
//
//   operation                 cursor afterwards              between
//   find_key hit              on the record's first fragment       0
//   find_key miss             insertion point                      1
//   find_key failure          none (cursorOffset 0)                1
//   next/previous, entry      on that entry                        0
//   next_entry at the end     terminator of the last page          1
//   previous_entry at start   unchanged (offset 4 of position 1)   1
//   goto_first                offset 4 of position 1               1
//   goto_last                 on the last entry (1 when none)      0
//   any failed page load      none (cursorOffset 0)                1
//
// Entries returned point into the page buffer and stay valid only until
// the next engine operation. Conditions are left in lastError; a condition
// already there is kept (the codes 101, 102, 103 and 17 are stored only
// when lastError is clear).
#ifndef ORDX_RECMGR_ENGINE_CURSOR_H
#define ORDX_RECMGR_ENGINE_CURSOR_H

#include <cstdint>
#include <optional>
#include <span>

#include "recmgr/engine/page.h"
#include "recmgr/files/control_block.h"

namespace recmgr::engine {

// Clears lastError and searches for the record stored under `key`: returns
// its first fragment (cursor on it), or none with the cursor at the
// insertion point. Answers from the page in the buffer when the key lies
// within it, else locates the page. A failed search stores its code in
// lastError and leaves no cursor.
// REQUIRES: `cb` is attached; `key` is 1 to 255 bytes.
std::optional<EntryView> find_key(files::ControlBlock& cb,
                                  std::span<const uint8_t> key);

// The entry after the cursor, loading following pages (past pages without
// entries) as needed; none at the end (lastError untouched), without a
// cursor (101), on a failed load (its code), or when the entry's key runs
// against the order (17, the cursor then on that entry): a key below the
// one before it, or the same key starting a record again.
std::optional<EntryView> next_entry(files::ControlBlock& cb);

// The entry before the cursor, loading earlier pages (past pages without
// entries) as needed; none at the start (cursor unchanged), without a
// cursor (102), on a failed load, or on a key out of order (17).
std::optional<EntryView> previous_entry(files::ControlBlock& cb);

// The entry at the cursor, or the next one when the cursor stands on a
// terminator; none (unchanged) while cursorBetween is 1, or without a
// cursor (103).
std::optional<EntryView> current_entry(files::ControlBlock& cb);

// True when every record on the buffered page is where find_key looks for
// it: the walk from offset 4 meets keys in order (a key equal to the one
// before it only on a fragment that does not start a record), first_entry
// is the walk's first entry and last_entry_offset its last. Then find_key,
// for the key of any first fragment on the page, answers from the buffer
// and stops on that fragment. Walks the whole page; false without a page.
bool page_answers_its_keys(files::ControlBlock& cb);

// find_key for `key` without the search, when the caller knows where it
// would stop: the entry at `offset` of the buffered page, which must start
// a record under `key`. Clears lastError and returns that entry with the
// cursor on it; none, with nothing changed, when no such entry stands
// there.
// REQUIRES: page_answers_its_keys held for the buffered page, and the page
// has not changed since.
std::optional<EntryView> resume_at(files::ControlBlock& cb,
                                   std::span<const uint8_t> key,
                                   uint16_t offset);

// Clears lastError, loads position 1 and places the cursor before its
// first entry; a failed load leaves its code in lastError.
void goto_first(files::ControlBlock& cb);

// Clears lastError and places the cursor on the last entry of the dataset
// (pages without entries at the end are passed over); none for a dataset
// without entries or on a failed load (code in lastError).
std::optional<EntryView> goto_last(files::ControlBlock& cb);

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_CURSOR_H
