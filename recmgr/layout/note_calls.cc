// recmgr/layout/note_calls.cc - a host's note writes and reads on an
// attached dataset. Part of the layout layer.
#include "recmgr/layout/note_calls.h"

#include <algorithm>
#include <cstring>

#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/files/blanks.h"
#include "recmgr/format/header_format.h"
#include "recmgr/layout/notes.h"

namespace recmgr::layout {
namespace {

bool holds_nul(std::span<const char> text) {
  return std::find(text.begin(), text.end(), '\0') != text.end();
}

// A name with its blanks normalised, NUL-terminated in a buffer of its own.
struct NormalName {
  std::array<char, format::kNoteValueBufferSize> bytes{};
  std::size_t size = 0;

  std::span<const char> view() const {
    return std::span<const char>(bytes).first(size);
  }
};

// REQUIRES: `name` is at most 255 bytes and holds no 00h.
NormalName normalise(const NoteArgument& name) {
  NormalName out;
  std::copy_n(name.bytes.begin(), name.size, out.bytes.begin());
  out.bytes[name.size] = '\0';
  files::normalize_blanks(out.bytes.data());
  out.size = std::strlen(out.bytes.data());
  return out;
}

// Takes the layout note's name and the comma after it off the front of a
// list. The layout note is the first note of every dataset that has one
// (the create writes it before any other and nothing ever removes it), so
// the list is cut only when that note exists and the first name is
// exactly its name: a host's note whose name merely begins with those
// bytes is listed whole.
void drop_layout_note(const files::ControlBlock& cb, std::span<char> out,
                      std::size_t& length) {
  std::array<char, format::kNoteValueBufferSize> value{};
  std::size_t value_length = 0;
  if (read_note(cb, format::kLayoutNoteName, value, value_length) != 0) return;
  const auto text = std::span<const char>(out).first(length);
  if (length < format::kLayoutNoteNameLength ||
      !note_names_match(text.first(format::kLayoutNoteNameLength),
                        format::kLayoutNoteName)) {
    return;
  }
  std::size_t cut = format::kLayoutNoteNameLength;
  if (length > cut) {
    if (text[cut] != format::kNoteListSeparator) return;
    ++cut;
  }
  std::memmove(out.data(), out.data() + cut, length - cut + 1);  // NUL too
  length -= cut;
}

}  // namespace

int write_host_note(files::ControlBlock& cb, const NoteArgument& name,
                    const NoteArgument& value) {
  if (cb.writable == 0) return kOrdAccessDenied;
  if (name.size == 0 || name.too_long() || value.too_long() ||
      holds_nul(name.view()) || is_layout_note_name(name.view())) {
    return kOrdBadParameterValue;
  }
  const NormalName normal = normalise(name);
  if (normal.size == 0) return kOrdBadParameterValue;
  engine::add_header_u32(cb, format::kWriteStampOffset, 1);
  const int result = write_note(cb, normal.view(), value.view());
  engine::add_header_u32(cb, format::kModificationCountOffset, 1);
  cb.headerDirty = 1;
  return result;
}

int read_host_note(const files::ControlBlock& cb, const NoteArgument& name,
                   std::span<char> out, std::size_t& length) {
  length = 0;
  if (!name.too_long() && is_layout_note_name(name.view())) {
    return kOrdNotFound;
  }
  if (name.too_long() || holds_nul(name.view())) return kOrdBadParameterValue;
  const NormalName normal = normalise(name);
  if (const int rc = read_note(cb, normal.view(), out, length); rc != 0) {
    return rc;
  }
  if (length == 0) return kOrdNotFound;
  if (normal.size == 0) drop_layout_note(cb, out, length);
  return 0;
}

}  // namespace recmgr::layout
