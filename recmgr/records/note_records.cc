// recmgr/records/note_records.cc - the note calls on an owned dataset.
// Part of the record operations layer.
#include "recmgr/records/note_records.h"

#include <array>
#include <span>

#include "host/host_string.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/lifecycle/attach.h"
#include "recmgr/records/dataset_use.h"

namespace recmgr::records {

namespace {

// Hands a note's text to the host's output variable: an empty text is an
// absent note.
int deliver_note(HSTR value, std::span<const char> text) {
  if (value == 0) return kOrdBadParameterValue;
  if (text.empty()) return kOrdNotFound;
  HSTR slot = value;
  return host::host_string_assign(&slot, text.data(),
                                  static_cast<uint16_t>(text.size())) == 0
             ? 0
             : kOrdOutOfMemory;
}

}  // namespace

int write_note_record(uint16_t handle, const layout::NoteArgument& name,
                      const layout::NoteArgument& value) {
  DatasetCall call(handle);
  files::ControlBlock* cb = call.block();
  if (cb == nullptr) return call.attach_failure();
  return call.end_counted_write(layout::write_host_note(*cb, name, value));
}

int read_note_record(uint16_t handle, const layout::NoteArgument& name,
                     HSTR value) {
  DatasetCall call(handle);
  files::ControlBlock* cb = call.block();
  if (cb == nullptr) return call.attach_failure();
  std::array<char, format::kNoteListBufferSize> text{};
  std::size_t length = 0;
  int result = layout::read_host_note(*cb, name, text, length);
  if (result == 0) {
    result = deliver_note(value, std::span<const char>(text).first(length));
  }
  return call.end_write(result);
}

}  // namespace recmgr::records
