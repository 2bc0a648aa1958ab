// strkit/packed/string_args.cc - copying string arguments through the host
// string interface.
#include "strkit/packed/string_args.h"

#include "host/host_string.h"
#include "include/lexorn.h"
#include "strkit/packed/item_walk.h"

namespace strkit::packed {

int read_string_arg(HSTR s, std::string& text) {
  const uint16_t length = host::host_string_length(s);
  // An empty string returns before the characters are asked for, so a zero length never needs a
  // character pointer from the host.
  if (length == 0) {
    text.clear();
    return 0;
  }
  const char* chars = host::host_string_chars(s);
  if (chars == nullptr) return SS_MALFORMED;
  text.assign(chars, length);
  return 0;
}

int read_record_layout(HSTR s, std::string& layout) {
  const uint16_t length = host::host_string_length(s);
  // The length limit is checked on the host's length, before any copy is made.
  if (length == 0 || length > kMaxRecordLayoutChars) return SS_BAD_LAYOUT;
  if (read_string_arg(s, layout) != 0) return SS_BAD_LAYOUT;
  // The cut can leave the layout empty: "\0AB" passes the length check and becomes "" with result
  // 0.
  if (const std::size_t nul = layout.find('\0'); nul != std::string::npos) {
    layout.resize(nul);
  }
  return 0;
}

int read_type_char(HSTR s, int& type_char) {
  type_char = kNoTypeChar;
  if (host::host_string_length(s) == 0) return 0;
  const char* chars = host::host_string_chars(s);
  if (chars == nullptr) return SS_MALFORMED;
  // The unsigned cast keeps a byte from 0x80 up positive, so 0xC1 gives 193.
  type_char = static_cast<unsigned char>(chars[0]);
  return 0;
}

bool as_string_handle(uintptr_t argument, HSTR& handle) {
  // On false, `handle` keeps its old value.
  if (argument > UINT32_MAX) return false;
  handle = static_cast<HSTR>(argument);
  return true;
}

}  // namespace strkit::packed
