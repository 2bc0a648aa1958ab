// recmgr/exports/note_info_exports.cc - the note exports ODXWRITENOTE and
// ODXREADNOTE and the dataset information export ODXINFO. Top of
// recmgr/exports/: host arguments in, the record operations below.
#include <cstring>

#include "host/host_string.h"
#include "include/ordxmgr.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/exports/dataset_argument.h"
#include "recmgr/exports/frame_lock.h"
#include "recmgr/layout/host_record.h"
#include "recmgr/layout/note_calls.h"
#include "recmgr/records/dataset_info.h"
#include "recmgr/records/note_records.h"

namespace recmgr::exports {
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

}  // namespace
}  // namespace recmgr::exports

extern "C" {

int16_t ODXWRITENOTE(const int16_t* dataset, HSTR name, HSTR value) {
  using namespace recmgr;
  return exports::run_export([&]() -> int16_t {
    uint16_t handle = 0;
    if (const int rc = exports::owned_dataset(dataset, &handle); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    layout::NoteArgument note_name;
    layout::NoteArgument note_value;
    if (const int rc = exports::read_note_argument(name, note_name); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    if (const int rc = exports::read_note_argument(value, note_value);
        rc != 0) {
      return static_cast<int16_t>(rc);
    }
    return static_cast<int16_t>(
        records::write_note_record(handle, note_name, note_value));
  });
}

int16_t ODXREADNOTE(const int16_t* dataset, HSTR name, HSTR value) {
  using namespace recmgr;
  return exports::run_export([&]() -> int16_t {
    uint16_t handle = 0;
    if (const int rc = exports::owned_dataset(dataset, &handle); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    layout::NoteArgument note_name;
    if (const int rc = exports::read_note_argument(name, note_name); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    return static_cast<int16_t>(
        records::read_note_record(handle, note_name, value));
  });
}

int16_t ODXINFO(const int16_t* dataset, void* info) {
  using namespace recmgr;
  return exports::run_export([&]() -> int16_t {
    uint16_t handle = 0;
    if (const int rc = exports::owned_dataset(dataset, &handle); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    return static_cast<int16_t>(records::dataset_info(handle, info));
  });
}

}  // extern "C"
