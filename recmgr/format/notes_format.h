// recmgr/format/notes_format.h - the byte layout of the notes area inside the
// dataset header: the one definition of a note entry's offsets and the layout
// note's name. Part of the format layer.
//
// Byte order: single bytes only (the two counters are header fields, read
// through byte_order.h at kNotesUsedOffset and kNotesCapacityOffset).
//
// Notes area (header offset 44, notesCapacity = 1012 bytes):
//
//   0                                          U - 1   U           C
//   +---------+---------+- ... -+---------+-----+-----------------+
//   | entry   | entry   |       | entry   |  0  | 0 0 0 ... 0     |
//   +---------+---------+- ... -+---------+-----+-----------------+
//   U = notesUsed (the 0 byte included), C = notesCapacity
//
// Entry (offsets from the entry's start; n = name length, v = value length):
//
// Offset | Width | Name        | Meaning
// -------+-------+-------------+-----------------------------------------
//      0 |    u8 | nameLength  | n, 1 to 255 (0 ends the list)
//      1 |     n | name        | the name's bytes, no terminator
//  1 + n |    u8 | valueLength | v, 1 to 255
//  2 + n |     v | value       | the value's bytes, no terminator
//
// Invariants every writer keeps (check_notes verifies 1 and 2):
//   1. 1 <= notesUsed <= notesCapacity <= 1012;
//   2. the entries follow each other from offset 0 and the first name
//      length of 0 stands at notesUsed - 1;
//   3. every byte from notesUsed up to notesCapacity is 0;
//   4. no two names are equal when A-Z and a-z are taken as the same;
//   5. entries stay in the order in which their names were first written.
#ifndef ORDX_RECMGR_FORMAT_NOTES_FORMAT_H
#define ORDX_RECMGR_FORMAT_NOTES_FORMAT_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace recmgr::format {

inline constexpr std::size_t kNoteNameLengthOffset = 0;
inline constexpr std::size_t kNoteNameOffset = 1;
// The two length bytes of an entry.
inline constexpr std::size_t kNoteEntryOverhead = 2;
inline constexpr std::size_t kMaxNoteNameLength = 255;
inline constexpr std::size_t kMaxNoteValueLength = 255;
// The byte that ends the list of entries.
inline constexpr uint8_t kNotesEnd = 0;
// Between two names in a list of notes.
inline constexpr char kNoteListSeparator = ',';

// The name of the note holding the record layout: 04h 0Fh 0Eh 17h.
inline constexpr std::size_t kLayoutNoteNameLength = 4;
inline constexpr std::array<char, kLayoutNoteNameLength> kLayoutNoteName = {
    '\x04', '\x0F', '\x0E', '\x17'};

// Output buffers: any single value with its NUL, and a list of names.
inline constexpr std::size_t kNoteValueBufferSize = kMaxNoteValueLength + 1;
inline constexpr std::size_t kNoteListBufferSize = 1024;

}  // namespace recmgr::format

#endif  // ORDX_RECMGR_FORMAT_NOTES_FORMAT_H
