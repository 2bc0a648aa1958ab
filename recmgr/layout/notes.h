// recmgr/layout/notes.h - the named notes kept in the header image of a
// dataset's control block: adding, replacing, removing, reading and
// listing them. Part of the layout layer; the format is notes_format.h.
#ifndef ORDX_RECMGR_LAYOUT_NOTES_H
#define ORDX_RECMGR_LAYOUT_NOTES_H

#include <cstddef>
#include <span>

#include "recmgr/files/control_block.h"

namespace recmgr::layout {

// True when two note names match: the same length, and equal when A-Z are
// taken as a-z (every other byte compared as it is).
bool note_names_match(std::span<const char> a, std::span<const char> b);

// True when `name` is the layout note's name as passed or once blank
// normalisation (leading, trailing and doubled blanks removed) is applied,
// so that a padded name never reaches the layout note.
bool is_layout_note_name(std::span<const char> name);

// Verifies invariants 1 and 2 of notes_format.h on a header image of
// kHeaderSize bytes. Returns 0, or kOrdBadFile (8) through
// recmgr::corruption when the counters or the entries are damaged.
[[nodiscard]] int check_notes(std::span<const uint8_t> header);

// Writes the note `name` = `value` in the header image of `cb`: a new name
// is appended, a name that matches a stored one (see note_names_match)
// replaces that note's value in its place and keeps the stored name, and an
// empty value removes the note. The bytes after notesUsed are left zero.
// Sets headerDirty when something changed. Returns 0; 1 (removal of a
// missing note); 3 (dataset not writable); 7 (name empty, longer than 255
// bytes or holding a 00h byte; value longer than 255 bytes); 8 (damaged
// notes area, see check_notes); 10 (no room: nothing changed).
[[nodiscard]] int write_note(files::ControlBlock& cb,
                             std::span<const char> name,
                             std::span<const char> value);

// Reads the value of the note `name` into `out`, or with an empty `name`
// lists every note's name in order, separated by commas. The text is
// NUL-terminated in `out` and its length (0 for a list of no notes) is put
// in `length`. Returns 0; 1 (no such note); 7 (`name` holds a 00h byte, or
// the text and its NUL do not fit `out`: `out` then holds the empty text
// when it has room for it); 8 (damaged notes area). A value always fits
// kNoteValueBufferSize bytes, a list kNoteListBufferSize.
[[nodiscard]] int read_note(const files::ControlBlock& cb,
                            std::span<const char> name, std::span<char> out,
                            std::size_t& length);

}  // namespace recmgr::layout

#endif  // ORDX_RECMGR_LAYOUT_NOTES_H
