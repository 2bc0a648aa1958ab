// recmgr/check/notes_walk.h - the named notes of a header image, walked
// without the layout layer. Part of the structural checker; the tool's dump
// reads a closed dataset's notes through it.
#ifndef ORDX_RECMGR_CHECK_NOTES_WALK_H
#define ORDX_RECMGR_CHECK_NOTES_WALK_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace recmgr::check {

// One note; `name` and `value` point into the header image.
struct NoteEntry {
  std::span<const uint8_t> name;
  std::span<const uint8_t> value;
};

// Walks the notes area of `header` (the map file's first bytes) into
// `notes`. Returns an empty text when the area is sound, else what is
// wrong; `notes` then holds the entries that could be read before it.
// Never reads outside `header` or the notes area.
std::string walk_notes(std::span<const uint8_t> header,
                       std::vector<NoteEntry>& notes);

}  // namespace recmgr::check

#endif  // ORDX_RECMGR_CHECK_NOTES_WALK_H
