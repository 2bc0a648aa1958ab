// recmgr/layout/define_layout.cc - the layout of a new dataset: checked,
// sized, stored as the layout note and loaded. Part of the layout layer.
#include "recmgr/layout/define_layout.h"

#include <array>
#include <charconv>
#include <cstring>

#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/first_key_file.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/layout_grammar.h"
#include "recmgr/format/notes_format.h"
#include "recmgr/layout/load_layout.h"
#include "recmgr/layout/notes.h"
#include "recmgr/layout/record_fields.h"

namespace recmgr::layout {

namespace {

// A layout is defined once: a dataset that holds keys or a layout note
// already has its layout (kOrdAlreadyExists).
int check_no_layout_yet(const files::ControlBlock& cb) {
  if (format::load_u32(cb.header, format::kKeyCountOffset) != 0) {
    return kOrdAlreadyExists;
  }
  std::array<char, format::kNoteValueBufferSize> value{};
  std::size_t length = 0;
  const int rc = read_note(cb, format::kLayoutNoteName, value, length);
  if (rc == 0) return kOrdAlreadyExists;
  return rc == kOrdNotFound ? 0 : rc;
}

// The layout note's value: K in decimal, a comma, the layout as given.
// REQUIRES: the layout passed check_layout for K, so K + 2 <= 258 and the
// value holds at most 3 + 1 + 250 bytes.
std::size_t make_note_value(
    uint32_t k, std::string_view layout,
    std::array<char, format::kNoteValueBufferSize>& value) {
  const auto digits =
      std::to_chars(value.data(), value.data() + value.size(), k);
  auto n = static_cast<std::size_t>(digits.ptr - value.data());
  value[n++] = ',';
  std::memcpy(value.data() + n, layout.data(), layout.size());
  return n + layout.size();
}

}  // namespace

int define_layout(files::ControlBlock& cb, std::string_view layout) {
  if (cb.writable == 0) return kOrdAccessDenied;
  if (const int rc = check_no_layout_yet(cb); rc != 0) return rc;
  const uint32_t k = format::load_u16(cb.header, format::kKeySlotSizeOffset);
  format::LayoutSummary summary;
  if (const int rc = format::check_layout(layout, k, summary); rc != 0)
    return rc;
  if (const int rc = check_record_variable(layout); rc != 0) return rc;
  (void)format::store_u16(cb.header, format::kKeySlotSizeOffset,
                          static_cast<uint16_t>(summary.slotSize));
  cb.headerDirty = 1;
  if (const int rc = engine::rebuild_first_key_file(cb); rc != 0) return rc;
  std::array<char, format::kNoteValueBufferSize> value{};
  const std::size_t length = make_note_value(k, layout, value);
  const auto note = std::span<const char>(value).first(length);
  if (const int rc = write_note(cb, format::kLayoutNoteName, note); rc != 0) {
    return rc;
  }
  return load_layout(cb, note);
}

}  // namespace recmgr::layout
