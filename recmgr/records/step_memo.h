// recmgr/records/step_memo.h - each key's remembered place in the engine
// (the stepMemo of its descriptor): the page and entry its last search
// left the cursor on, with the dataset's change counters of that moment.
// The next search for the key's position takes the entry from there when
// nothing has changed, instead of searching by key; the answer is the
// same, as the page was found to answer searches for its keys where they
// stand (engine::page_answers_its_keys, checked once per page and key
// while the page is unchanged), or the entry is find_key's own answer for
// the key (a search placed it there: the same search gives the same
// answer while nothing changed, and no page check is needed). Part of the
// record operations layer.
//
// A remembered place counts only while all of these hold:
//   - the buffered page is still the page remembered;
//   - modificationCount, writeStamp and changeCount are unchanged;
//   - no call changed the dataset or was undone since (DatasetCall forgets
//     every key's place then, forget_steps);
//   - the entry there still starts a record under the key sought.
// A reopen or a new layout makes new descriptors, with nothing remembered.
#ifndef ORDX_RECMGR_RECORDS_STEP_MEMO_H
#define ORDX_RECMGR_RECORDS_STEP_MEMO_H

#include <cstdint>
#include <optional>
#include <span>

#include "recmgr/engine/page.h"
#include "recmgr/files/control_block.h"
#include "recmgr/layout/key_descriptor.h"

namespace recmgr::records {

// The entry find_key would give for the key's position (tag, currentKey),
// with the cursor placed as find_key would place it, taken from the
// remembered place; none when the place does not count and the caller
// must search (the cursor may have moved then). Checks the page the first
// time a place on it that the key starts is recalled, unless the place is
// find_key's own answer.
// REQUIRES: `cb` is attached and `d` is one of its descriptors.
std::optional<engine::EntryView> recall_step(files::ControlBlock& cb,
                                             layout::KeyDescriptor& d);

// find_key for `index_key`, answered from the primary key's remembered
// place when it counts, its page is already checked or the place is
// find_key's own answer, and the entry there starts the record under
// `index_key` (the record a primary key's search or step just reached);
// else by find_key itself.
// REQUIRES: `cb` is attached; `index_key` holds 1 to 255 bytes.
std::optional<engine::EntryView> find_record_start(
    files::ControlBlock& cb, std::span<const uint8_t> index_key);

// Remembers the cursor's entry as the key's place: the entry its search
// just took; `by_search` when that entry is find_key's own answer for the
// key. Nothing is remembered when the cursor is not on an entry that
// starts a record.
void remember_step(files::ControlBlock& cb, layout::KeyDescriptor& d,
                   bool by_search);

// Forgets the key's place.
void forget_step(layout::KeyDescriptor& d);

// Forgets the place of every key of the attached `cb`.
void forget_steps(files::ControlBlock& cb);

}  // namespace recmgr::records

#endif  // ORDX_RECMGR_RECORDS_STEP_MEMO_H
