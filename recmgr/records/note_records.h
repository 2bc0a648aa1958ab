// recmgr/records/note_records.h - writing and reading a host's named notes
// on an owned dataset: attach, the note call of the layout layer, detach.
// Part of the record operations layer.
#ifndef ORDX_RECMGR_RECORDS_NOTE_RECORDS_H
#define ORDX_RECMGR_RECORDS_NOTE_RECORDS_H

#include <cstdint>

#include "include/ordxhost.h"
#include "recmgr/layout/note_calls.h"

namespace recmgr::records {

// Writes (or, with an empty value, removes) the note `name` of the open
// dataset `handle`. Returns 0, the code of a failed attach, a code of
// write_host_note, or the detach's code when the note call succeeded.
// REQUIRES: the frame lock is held; the calling task owns `handle`.
[[nodiscard]] int write_note_record(uint16_t handle,
                                    const layout::NoteArgument& name,
                                    const layout::NoteArgument& value);

// Reads the note `name` of the open dataset `handle` into the host string
// `value`. Returns 0; 7 (ORD_BAD_PARAMETER_VALUE) when `value` is 0; 1
// (ORD_NOT_FOUND) for an absent note; 12 when the text cannot be assigned;
// the code of a failed attach or of read_host_note; or the detach's code.
// REQUIRES: the frame lock is held; the calling task owns `handle`.
[[nodiscard]] int read_note_record(uint16_t handle,
                                   const layout::NoteArgument& name,
                                   HSTR value);

}  // namespace recmgr::records

#endif  // ORDX_RECMGR_RECORDS_NOTE_RECORDS_H
