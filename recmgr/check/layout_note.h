// recmgr/check/layout_note.h - a dataset's record layout as its layout
// note holds it ("K,layout"), read field by field with its secondary key
// markers, and the encoded records taken apart by it as the record
// manager's decoding and secondary index upkeep take them apart. Part of
// the structural checker: code of its own over the formats in
// recmgr/format/encoded_record_format.h and notes_format.h, so that a fault
// of the record manager's decoding cannot hide a record it cannot read.
#ifndef ORDX_RECMGR_CHECK_LAYOUT_NOTE_H
#define ORDX_RECMGR_CHECK_LAYOUT_NOTE_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recmgr/check/notes_walk.h"

namespace recmgr::check {

enum class FieldKind {
  kNumber,       // % & ! # @: `width` bytes as they are
  kString,       // $: a u16 length, then the bytes
  kFixedString,  // $*n: a u16 length of at most n (`width`), then the bytes
};

struct LayoutField {
  FieldKind kind = FieldKind::kString;
  uint32_t width = 0;
  // The longest value of the field's secondary key; 0 when the field is
  // none.
  uint32_t keyLength = 0;
};

struct LayoutNote {
  uint32_t keySlot = 0;             // K: the primary key's first-key slot size
  std::string text;                 // the layout text after "K,", as stored
  std::vector<LayoutField> fields;  // field n is fields[n - 1]
};

// The value of the layout note among `notes` (name 04h 0Fh 0Eh 17h);
// false when there is none.
bool find_layout_note(const std::vector<NoteEntry>& notes,
                      std::span<const uint8_t>& value);

// Reads the layout note's value into `note`. Returns an empty text, or
// what is wrong with it.
std::string read_layout_note(std::span<const uint8_t> value, LayoutNote& note);

// The primary key length a dataset whose layout note holds K was made
// with: K less the three bytes of a first-key slot's own.
uint32_t primary_key_length(const LayoutNote& note);

// Takes the encoded record `data` apart by `fields` into `values`: the
// bytes of each string field, the bytes of each number. The record may end
// after any field (the later fields are then left out of `values`); bytes
// after the last field are passed over. Returns an empty text, or why the
// record manager cannot decode it (a field that runs past the data's end,
// a fixed string longer than its field), naming the field.
std::string split_record(std::span<const uint8_t> data,
                         const std::vector<LayoutField>& fields,
                         std::vector<std::span<const uint8_t>>& values);

}  // namespace recmgr::check

#endif  // ORDX_RECMGR_CHECK_LAYOUT_NOTE_H
