// recmgr/records/key_text.cc - key texts and key arguments. Part of the
// record operations layer.
#include "recmgr/records/key_text.h"

#include <algorithm>
#include <cstring>

#include "host/host_string.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/files/blanks.h"
#include "recmgr/layout/host_record.h"
#include "recmgr/layout/key_descriptor.h"

namespace recmgr::records {

// The size check keeps index text.size() inside the buffer for the terminating NUL. A text of 256
// bytes or more returns false and leaves bytes and size untouched.
bool KeyText::assign(std::span<const char> text) {
  if (text.size() > kMaxKeyText) return false;
  std::copy(text.begin(), text.end(), bytes.begin());
  bytes[text.size()] = '\0';
  size = text.size();
  return true;
}

// A byte equal to layout::kKeySeparator would split a secondary value from its primary key, and a
// 00h would end the text early once it is read as NUL-terminated.
bool has_forbidden_byte(std::span<const char> text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return c == '\0' || static_cast<uint8_t>(c) == layout::kKeySeparator;
  });
}

// Out is reset first, so every early return leaves an empty text. The length is checked before
// memcpy, so at most 255 bytes are copied.
int read_key_argument(HSTR key, KeyText& out) {
  out = KeyText{};
  const uint16_t length = host::host_string_length(key);
  if (length > kMaxKeyText) return kOrdInvalidKey;
  if (key != 0 && !layout::host_string_usable(key)) return kOrdBadFormat;
  if (length > 0) {
    const char* chars = host::host_string_chars(key);
    if (chars == nullptr) return kOrdBadFormat;
    std::memcpy(out.bytes.data(), chars, length);
  }
  out.bytes[length] = '\0';
  out.size = length;
  // Forbidden bytes are checked before normalize_blanks because it works on the NUL-terminated
  // buffer. Size is then recomputed with strlen, since normalising can shorten the text in place.
  if (has_forbidden_byte(out.view())) return kOrdInvalidKey;
  files::normalize_blanks(out.bytes.data());
  out.size = std::strlen(out.bytes.data());
  return 0;
}

// The assignment goes through a local copy of the handle. Any nonzero result from
// host_string_assign becomes kOrdOutOfMemory.
int assign_text(HSTR variable, std::span<const char> text) {
  HSTR slot = variable;
  return host::host_string_assign(&slot, text.data(),
                                  static_cast<uint16_t>(text.size())) == 0
             ? 0
             : kOrdOutOfMemory;
}

}  // namespace recmgr::records
