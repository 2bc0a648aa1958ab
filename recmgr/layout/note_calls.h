// recmgr/layout/note_calls.h - the note operations a host asks for on an
// attached dataset: names blank-normalised, the layout note kept out of
// reach and out of the list, the header counters of a note write. Part of
// the layout layer, over write_note and read_note (notes.h).
#ifndef ORDX_RECMGR_LAYOUT_NOTE_CALLS_H
#define ORDX_RECMGR_LAYOUT_NOTE_CALLS_H

#include <array>
#include <cstddef>
#include <span>

#include "recmgr/files/control_block.h"
#include "recmgr/format/notes_format.h"

namespace recmgr::layout {

// A note name or value as the host passed it: its length as passed and,
// when that is at most 255, its bytes (a longer one keeps only its length,
// which is all a refusal needs).
struct NoteArgument {
  std::array<char, format::kNoteValueBufferSize> bytes{};
  std::size_t size = 0;

  bool too_long() const { return size > format::kMaxNoteValueLength; }
  // REQUIRES: !too_long().
  std::span<const char> view() const {
    return std::span<const char>(bytes).first(size);
  }
};

// The note write of a host on the attached `cb`: refuses a name that is
// empty, longer than 255 bytes, holds 00h, is empty once its blanks are
// normalised, or is the layout note's name (as passed or once normalised),
// and a value longer than 255 bytes; otherwise adds 1 to writeStamp, runs
// write_note with the normalised name and the value as passed (an empty
// value removes the note), and adds 1 to modificationCount whatever
// write_note answered (the header is then marked dirty). Returns 0; 3 (not
// writable); 7 (refused argument); or write_note's 1, 8 or 10.
// REQUIRES: `cb` is attached.
[[nodiscard]] int write_host_note(files::ControlBlock& cb,
                                  const NoteArgument& name,
                                  const NoteArgument& value);

// The note read of a host on the attached `cb`: the value of the note
// `name` (blanks normalised), or with a name that is empty once normalised
// the list of the note names without the layout note's. The text goes to
// `out` with its `length`; it may be empty only when the layout note was
// the one note listed. Returns 0; 1 (the layout note's name, as passed or
// once normalised; no such note; a list of no notes at all); 7 (a name
// longer than 255 bytes or holding 00h); 8 (damaged notes area).
// REQUIRES: `cb` is attached; `out` holds kNoteListBufferSize bytes.
[[nodiscard]] int read_host_note(const files::ControlBlock& cb,
                                 const NoteArgument& name, std::span<char> out,
                                 std::size_t& length);

}  // namespace recmgr::layout

#endif  // ORDX_RECMGR_LAYOUT_NOTE_CALLS_H
