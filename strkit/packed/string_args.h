// strkit/packed/string_args.h - private copies of the SS_ exports' string
// arguments (layout string, item type text, string values), taken at once
// through the host string interface.
#ifndef ORDX_STRKIT_PACKED_STRING_ARGS_H
#define ORDX_STRKIT_PACKED_STRING_ARGS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "include/ordxhost.h"

namespace strkit::packed {

// Longest layout string the whole-record exports take.
inline constexpr std::size_t kMaxRecordLayoutChars = 255;

// Copies the text of string argument `s` into `text` (handle 0 reads as the
// empty text). Returns 0, or SS_MALFORMED when the string has bytes that
// the host cannot give.
[[nodiscard]] int read_string_arg(HSTR s, std::string& text);

// The layout of SS_STOREALL and SS_FETCHALL: 1 to kMaxRecordLayoutChars
// characters, cut at its first NUL. Returns 0, or SS_BAD_LAYOUT for an
// empty, longer or unreadable layout string.
[[nodiscard]] int read_record_layout(HSTR s, std::string& layout);

// `type_char` becomes the first byte of the item type text, or kNoTypeChar
// when the text is empty. Returns 0 or SS_MALFORMED.
[[nodiscard]] int read_type_char(HSTR s, int& type_char);

// A value or destination argument that a string item takes as a host string
// handle: false when it is wider than any handle.
bool as_string_handle(uintptr_t argument, HSTR& handle);

}  // namespace strkit::packed

#endif  // ORDX_STRKIT_PACKED_STRING_ARGS_H
