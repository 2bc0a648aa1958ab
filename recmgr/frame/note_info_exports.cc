// recmgr/frame/note_info_exports.cc - the note exports ODXWRITENOTE and
// ODXREADNOTE and the dataset information export ODXINFO. Top of
// recmgr/frame/: host arguments in, the layout layer and lifecycle below.
#include <array>
#include <cstring>

#include "host/host_string.h"
#include "include/ordxmgr.h"
#include "recmgr/files/lifecycle/attach.h"
#include "recmgr/files/lifecycle/info.h"
#include "recmgr/frame/dataset_argument.h"
#include "recmgr/frame/frame_lock.h"
#include "recmgr/frame/return_codes.h"
#include "recmgr/layout/host_record.h"
#include "recmgr/layout/note_calls.h"

namespace recmgr::frame {
namespace {

// Reads a name or value argument. Handle 0 is the empty text. Returns 0,
// or 5 (ORD_BAD_FORMAT) when a non-zero handle names no live string or its
// bytes cannot be had.
int read_note_argument(HSTR text, layout::NoteArgument& out) {
  out = layout::NoteArgument{};
  if (text == 0) return 0;
  if (!layout::host_string_usable(text)) return kOrdBadFormat;
  const uint16_t length = host::host_string_length(text);
  out.size = length;
  if (length == 0 || out.too_long()) return 0;
  const char* chars = host::host_string_chars(text);
  if (chars == nullptr) return kOrdBadFormat;
  std::memcpy(out.bytes.data(), chars, length);
  return 0;
}

// Ends a note call on the attached `handle` with the detach (no flush):
// `result`, or the detach's code when `result` is 0, so that a header that
// could not be written is never reported as a success.
int16_t end_note_call(uint16_t handle, int result) {
  const int rc = lifecycle::detach_dataset(handle, 0);
  return static_cast<int16_t>(result != 0 ? result : rc);
}

// The read-note steps after the text was read: the output variable, an
// empty remainder, the assignment.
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
}  // namespace recmgr::frame

extern "C" {

int16_t ODXWRITENOTE(const int16_t* dataset, HSTR name, HSTR value) {
  using namespace recmgr;
  return frame::run_export([&]() -> int16_t {
    uint16_t handle = 0;
    if (const int rc = frame::owned_dataset(dataset, &handle); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    layout::NoteArgument note_name;
    layout::NoteArgument note_value;
    if (const int rc = frame::read_note_argument(name, note_name); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    if (const int rc = frame::read_note_argument(value, note_value); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    files::ControlBlock* cb = lifecycle::attach_dataset(handle);
    if (cb == nullptr) return kOrdBadDatasetNumber;
    return frame::end_note_call(
        handle, layout::write_host_note(*cb, note_name, note_value));
  });
}

int16_t ODXREADNOTE(const int16_t* dataset, HSTR name, HSTR value) {
  using namespace recmgr;
  return frame::run_export([&]() -> int16_t {
    uint16_t handle = 0;
    if (const int rc = frame::owned_dataset(dataset, &handle); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    layout::NoteArgument note_name;
    if (const int rc = frame::read_note_argument(name, note_name); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    files::ControlBlock* cb = lifecycle::attach_dataset(handle);
    if (cb == nullptr) return kOrdBadDatasetNumber;
    std::array<char, layout::kNoteListBufferSize> text{};
    std::size_t length = 0;
    int result = layout::read_host_note(*cb, note_name, text, length);
    if (result == 0) {
      result =
          frame::deliver_note(value, std::span<const char>(text).first(length));
    }
    return frame::end_note_call(handle, result);
  });
}

int16_t ODXINFO(const int16_t* dataset, void* info) {
  using namespace recmgr;
  return frame::run_export([&]() -> int16_t {
    uint16_t handle = 0;
    if (const int rc = frame::owned_dataset(dataset, &handle); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    return static_cast<int16_t>(lifecycle::dataset_info(handle, info));
  });
}

}  // extern "C"
