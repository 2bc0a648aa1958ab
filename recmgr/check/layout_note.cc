// recmgr/check/layout_note.cc - reading the layout note and taking encoded
// records apart by it. Part of the structural checker.
#include "recmgr/check/layout_note.h"

#include <algorithm>

#include "recmgr/format/byte_order.h"
#include "recmgr/format/encoded_record_format.h"
#include "recmgr/format/notes_format.h"

namespace recmgr::check {

namespace {

// A first-key slot holds the key and three bytes of its own.
constexpr uint32_t kSlotOverhead = 3;

// read_layout_note parses "K,layout". K is the leading digits, saturating at UINT32_MAX, and must
// be followed by a comma and exceed the slot's three bytes. read_fields then maps number
// characters to their widths, '$' to a string and '$*n' to a fixed string of width n, passing over
// blanks, commas and loose digits. An 'X' or 'x' with a length marks the next string as a
// secondary key, so "X20$,%" gives a string keyed up to 20 bytes, then a kInt16Width number. A
// number field drops the mark. split_record walks the data by these fields until either runs out.
uint32_t number_width(char c) {
  switch (c) {
    case '%':
      return format::kInt16Width;
    case '&':
    case '!':
      return format::kInt32Width;
    case '#':
    case '@':
      return format::kDoubleWidth;
    default:
      return 0;
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal digits at `pos`, moving past them (saturating).
uint32_t read_number(const std::string& text, std::size_t& pos) {
  uint64_t n = 0;
  while (pos < text.size() && is_digit(text[pos])) {
    n = std::min<uint64_t>(n * 10 + static_cast<uint64_t>(text[pos++] - '0'),
                           UINT32_MAX);
  }
  return static_cast<uint32_t>(n);
}

// Reads the layout text into fields. Returns "" or what is wrong.
std::string read_fields(const std::string& text,
                        std::vector<LayoutField>& fields) {
  fields.clear();
  bool marked = false;
  uint32_t marked_length = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c == ' ' || c == ',' || is_digit(c)) continue;
    if (c == 'X' || c == 'x') {
      marked = true;
      marked_length = read_number(text, pos);
    } else if (const uint32_t width = number_width(c); width != 0) {
      fields.push_back({FieldKind::kNumber, width, 0});
      marked = false;
    } else if (c == '$') {
      LayoutField field{FieldKind::kString, 0, 0};
      if (pos < text.size() && text[pos] == '*') {
        ++pos;
        field.kind = FieldKind::kFixedString;
        field.width = read_number(text, pos);
      }
      if (marked) {
        field.keyLength =
            field.kind == FieldKind::kFixedString ? field.width : marked_length;
      }
      fields.push_back(field);
      marked = false;
    } else {
      return "the layout holds '" + std::string(1, c) + "' at character " +
             std::to_string(pos) + ", which starts no field";
    }
  }
  if (fields.empty()) return "the layout defines no field";
  return {};
}

std::string field_name(std::size_t index) {
  return "field " + std::to_string(index + 1);
}

}  // namespace

bool find_layout_note(const std::vector<NoteEntry>& notes,
                      std::span<const uint8_t>& value) {
  for (const NoteEntry& n : notes) {
    if (std::equal(n.name.begin(), n.name.end(),
                   format::kLayoutNoteName.begin(),
                   format::kLayoutNoteName.end())) {
      value = n.value;
      return true;
    }
  }
  return false;
}

std::string read_layout_note(std::span<const uint8_t> value, LayoutNote& note) {
  note = {};
  const std::string text(value.begin(), value.end());
  std::size_t pos = 0;
  note.keySlot = read_number(text, pos);
  if (pos == 0 || pos >= text.size() || text[pos] != ',') {
    return "the layout note does not begin with the key slot size and a comma";
  }
  if (note.keySlot <= kSlotOverhead) {
    return "the layout note's key slot size " + std::to_string(note.keySlot) +
           " is too small";
  }
  note.text = text.substr(pos + 1);
  return read_fields(note.text, note.fields);
}

uint32_t primary_key_length(const LayoutNote& note) {
  return note.keySlot > kSlotOverhead ? note.keySlot - kSlotOverhead : 0;
}

std::string split_record(std::span<const uint8_t> data,
                         const std::vector<LayoutField>& fields,
                         std::vector<std::span<const uint8_t>>& values) {
  values.clear();
  std::size_t at = 0;
  for (std::size_t i = 0; i < fields.size() && at < data.size(); ++i) {
    const LayoutField& f = fields[i];
    const std::size_t left = data.size() - at;
    if (f.kind == FieldKind::kNumber) {
      if (f.width > left) return field_name(i) + " runs past the data's end";
      values.push_back(data.subspan(at, f.width));
      at += f.width;
      continue;
    }
    if (left < format::kStringLengthWidth) {
      return field_name(i) + "'s length runs past the data's end";
    }
    const std::size_t length = format::load_u16(data, at);
    at += format::kStringLengthWidth;
    if (length > data.size() - at) {
      return field_name(i) + " holds " + std::to_string(length) +
             " bytes, past the data's end";
    }
    if (f.kind == FieldKind::kFixedString && length > f.width) {
      return field_name(i) + " holds " + std::to_string(length) +
             " bytes, more than its " + std::to_string(f.width);
    }
    values.push_back(data.subspan(at, length));
    at += length;
  }
  return {};
}

}  // namespace recmgr::check
