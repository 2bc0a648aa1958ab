// recmgr/check/notes_walk.cc - walking the notes area of a header image.
// Part of the structural checker.
#include "recmgr/check/notes_walk.h"

#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/notes_format.h"

namespace recmgr::check {

namespace {

// Reads the entry at `pos` of `area` (which ends where the entries must
// end). False when it does not lie wholly inside `area`.
bool read_note(std::span<const uint8_t> area, std::size_t& pos,
               NoteEntry& note) {
  const std::size_t name_length = area[pos + format::kNoteNameLengthOffset];
  const std::size_t value_length_at =
      pos + format::kNoteNameOffset + name_length;
  if (name_length == 0 || value_length_at >= area.size()) return false;
  const std::size_t value_at = value_length_at + 1;
  const std::size_t value_length = area[value_length_at];
  if (!format::fits(area.size(), value_at, value_length)) return false;
  note.name = area.subspan(pos + format::kNoteNameOffset, name_length);
  note.value = area.subspan(value_at, value_length);
  pos = value_at + value_length;
  return true;
}

}  // namespace

std::string walk_notes(std::span<const uint8_t> header,
                       std::vector<NoteEntry>& notes) {
  notes.clear();
  if (header.size() < format::kHeaderSize) return "the header is incomplete";
  const int16_t used = format::load_i16(header, format::kNotesUsedOffset);
  const int16_t capacity =
      format::load_i16(header, format::kNotesCapacityOffset);
  if (used < 1 || used > capacity || capacity > format::kNotesCapacity) {
    return "notesUsed " + std::to_string(used) + " and notesCapacity " +
           std::to_string(capacity) + " are out of range";
  }
  const auto end = static_cast<std::size_t>(used - 1);
  const auto area = header.subspan(format::kNotesOffset, end);
  std::size_t pos = 0;
  while (pos < end) {
    NoteEntry note;
    if (!read_note(area, pos, note)) {
      return "the note at offset " + std::to_string(pos) +
             " is empty or runs past notesUsed";
    }
    notes.push_back(note);
  }
  if (header[format::kNotesOffset + end] != format::kNotesEnd) {
    return "the notes do not end with a 0 byte at notesUsed - 1";
  }
  return {};
}

}  // namespace recmgr::check
