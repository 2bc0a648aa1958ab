// recmgr/layout/notes.cc - the notes area: checking its entries, finding a
// note by name, and appending, replacing, removing and listing notes. Part
// of the layout layer.
#include "recmgr/layout/notes.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "recmgr/codes/corruption.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/files/blanks.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/key_order.h"
#include "recmgr/format/notes_format.h"

namespace recmgr::layout {

namespace {

using format::kNotesCapacityOffset;
using format::kNotesOffset;
using format::kNotesUsedOffset;

bool holds_nul(std::span<const char> text) {
  return std::find(text.begin(), text.end(), '\0') != text.end();
}

// One entry of a checked area (offsets from the area's start).
struct Entry {
  std::size_t start = 0;
  std::size_t nameLength = 0;
  std::size_t valueLength = 0;

  std::size_t name_offset() const { return start + format::kNoteNameOffset; }
  std::size_t value_length_offset() const { return name_offset() + nameLength; }
  std::size_t value_offset() const { return value_length_offset() + 1; }
  std::size_t end() const { return value_offset() + valueLength; }
};

// The entry starting at `pos` of a checked area.
Entry entry_at(std::span<const uint8_t> area, std::size_t pos) {
  Entry e;
  e.start = pos;
  e.nameLength = area[pos + format::kNoteNameLengthOffset];
  e.valueLength = area[e.value_length_offset()];
  return e;
}

// The notes area of a header image whose notes passed check_notes: its
// notesCapacity bytes and the used count.
struct Area {
  std::span<const uint8_t> bytes;
  std::size_t used = 0;
};

Area area_of(std::span<const uint8_t> header) {
  const auto capacity =
      static_cast<std::size_t>(format::load_i16(header, kNotesCapacityOffset));
  return {header.subspan(kNotesOffset, capacity),
          static_cast<std::size_t>(format::load_i16(header, kNotesUsedOffset))};
}

// The stored note whose name matches `name`.
std::optional<Entry> find_note(const Area& area, std::span<const char> name) {
  for (std::size_t pos = 0; pos < area.used - 1;) {
    const Entry e = entry_at(area.bytes, pos);
    const auto stored = std::span<const char>(
        reinterpret_cast<const char*>(area.bytes.data()) + e.name_offset(),
        e.nameLength);
    if (note_names_match(stored, name)) return e;
    pos = e.end();
  }
  return std::nullopt;
}

}  // namespace

bool note_names_match(std::span<const char> a, std::span<const char> b) {
  return format::same_folded({a.data(), a.size()}, {b.data(), b.size()});
}

bool is_layout_note_name(std::span<const char> name) {
  // The layout note's name holds no blank, so it survives normalisation
  // only when nothing but leading and trailing blanks surround it.
  std::size_t first = 0;
  std::size_t last = name.size();
  while (first < last && name[first] == files::kBlank) ++first;
  while (last > first && name[last - 1] == files::kBlank) --last;
  return note_names_match(name.subspan(first, last - first),
                          format::kLayoutNoteName);
}

int check_notes(std::span<const uint8_t> header) {
  if (header.size() < format::kHeaderSize) return corruption(kOrdBadFile);
  const int16_t used = format::load_i16(header, kNotesUsedOffset);
  const int16_t capacity = format::load_i16(header, kNotesCapacityOffset);
  if (used < 1 || used > capacity || capacity > format::kNotesCapacity) {
    return corruption(kOrdBadFile);
  }
  const auto area = header.subspan(kNotesOffset, format::kNotesSize);
  const auto end = static_cast<std::size_t>(used - 1);
  std::size_t pos = 0;
  while (pos < end) {
    const std::size_t name_length = area[pos];
    if (name_length == 0) return corruption(kOrdBadFile);
    const std::size_t value_length_at =
        pos + format::kNoteNameOffset + name_length;
    if (value_length_at >= end) return corruption(kOrdBadFile);
    pos = value_length_at + 1 + area[value_length_at];
  }
  if (pos != end || area[end] != format::kNotesEnd)
    return corruption(kOrdBadFile);
  return 0;
}

namespace {

// The writable view of a checked area, the counters kept in step.
class AreaWriter {
 public:
  explicit AreaWriter(files::ControlBlock& cb)
      : cb_(cb),
        header_(cb.header),
        area_(area_of(header_)),
        bytes_(header_.subspan(kNotesOffset, area_.bytes.size())) {}

  const Area& area() const { return area_; }
  std::size_t free_space() const { return bytes_.size() - area_.used; }
  std::span<uint8_t> bytes() { return bytes_; }

  // Moves the bytes from `from` up to notesUsed (the end byte included) to
  // start at `to`. REQUIRES: they fit the area.
  void move_tail(std::size_t from, std::size_t to) {
    std::memmove(bytes_.data() + to, bytes_.data() + from, area_.used - from);
  }

  // Records the new used count, zeroes everything after it and marks the
  // header for writing.
  void commit(std::size_t used) {
    area_.used = used;
    std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(used), bytes_.end(),
              uint8_t{0});
    (void)format::store_i16(header_, kNotesUsedOffset,
                            static_cast<int16_t>(used));
    cb_.headerDirty = 1;
  }

 private:
  files::ControlBlock& cb_;
  std::span<uint8_t> header_;
  Area area_;
  std::span<uint8_t> bytes_;
};

void put_bytes(std::span<uint8_t> area, std::size_t at,
               std::span<const char> text) {
  if (!text.empty()) std::memcpy(area.data() + at, text.data(), text.size());
}

int replace_value(AreaWriter& w, const Entry& e, std::span<const char> value) {
  const std::ptrdiff_t growth = static_cast<std::ptrdiff_t>(value.size()) -
                                static_cast<std::ptrdiff_t>(e.valueLength);
  if (growth > static_cast<std::ptrdiff_t>(w.free_space())) return kOrdNoRoom;
  const std::size_t used = w.area().used;
  w.move_tail(e.end(), e.value_offset() + value.size());
  w.bytes()[e.value_length_offset()] = static_cast<uint8_t>(value.size());
  put_bytes(w.bytes(), e.value_offset(), value);
  w.commit(
      static_cast<std::size_t>(static_cast<std::ptrdiff_t>(used) + growth));
  return 0;
}

int remove_entry(AreaWriter& w, const Entry& e) {
  const std::size_t used = w.area().used;
  w.move_tail(e.end(), e.start);
  w.commit(used - (e.end() - e.start));
  return 0;
}

int append_entry(AreaWriter& w, std::span<const char> name,
                 std::span<const char> value) {
  const std::size_t size =
      name.size() + value.size() + format::kNoteEntryOverhead;
  if (size > w.free_space()) return kOrdNoRoom;
  const std::size_t at = w.area().used - 1;  // where the end byte stands
  auto bytes = w.bytes();
  bytes[at] = static_cast<uint8_t>(name.size());
  put_bytes(bytes, at + format::kNoteNameOffset, name);
  bytes[at + format::kNoteNameOffset + name.size()] =
      static_cast<uint8_t>(value.size());
  put_bytes(bytes, at + format::kNoteEntryOverhead + name.size(), value);
  bytes[at + size] = format::kNotesEnd;
  w.commit(w.area().used + size);
  return 0;
}

}  // namespace

int write_note(files::ControlBlock& cb, std::span<const char> name,
               std::span<const char> value) {
  if (name.empty() || name.size() > format::kMaxNoteNameLength ||
      value.size() > format::kMaxNoteValueLength || holds_nul(name)) {
    return kOrdBadParameterValue;
  }
  if (cb.writable == 0) return kOrdAccessDenied;
  if (const int rc = check_notes(cb.header); rc != 0) return rc;
  AreaWriter writer(cb);
  const std::optional<Entry> found = find_note(writer.area(), name);
  if (found) {
    return value.empty() ? remove_entry(writer, *found)
                         : replace_value(writer, *found, value);
  }
  if (value.empty()) return kOrdNotFound;
  return append_entry(writer, name, value);
}

namespace {

// Puts `text` and a NUL into `out`; 7 when they do not fit.
int deliver(std::span<const char> text, std::span<char> out,
            std::size_t& length) {
  length = 0;
  if (text.size() >= out.size()) {
    if (!out.empty()) out[0] = '\0';
    return kOrdBadParameterValue;
  }
  if (!text.empty()) std::memcpy(out.data(), text.data(), text.size());
  out[text.size()] = '\0';
  length = text.size();
  return 0;
}

// The names of every note, comma-separated, into `out`.
int list_notes(const Area& area, std::span<char> out, std::size_t& length) {
  const auto* base = reinterpret_cast<const char*>(area.bytes.data());
  std::array<char, format::kNotesSize> list{};  // names are shorter than this
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < area.used - 1;) {
    const Entry e = entry_at(area.bytes, pos);
    if (n > 0) list[n++] = format::kNoteListSeparator;
    std::memcpy(list.data() + n, base + e.name_offset(), e.nameLength);
    n += e.nameLength;
    pos = e.end();
  }
  return deliver(std::span<const char>(list).first(n), out, length);
}

}  // namespace

int read_note(const files::ControlBlock& cb, std::span<const char> name,
              std::span<char> out, std::size_t& length) {
  length = 0;
  if (holds_nul(name)) return kOrdBadParameterValue;
  if (const int rc = check_notes(cb.header); rc != 0) return rc;
  const Area area = area_of(cb.header);
  if (name.empty()) return list_notes(area, out, length);
  const std::optional<Entry> found = find_note(area, name);
  if (!found) return kOrdNotFound;
  const auto* base = reinterpret_cast<const char*>(area.bytes.data());
  return deliver(
      std::span<const char>(base + found->value_offset(), found->valueLength),
      out, length);
}

}  // namespace recmgr::layout
