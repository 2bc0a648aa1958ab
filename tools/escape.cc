// tools/escape.cc - escaping the bytes ordx prints.
#include "tools/escape.h"

namespace tools {

// A backslash is doubled so that it cannot be mistaken for the start of an escape. Bytes 20h to
// 7Eh are kept as they are, and every other byte becomes \x with two uppercase hex digits, for
// example 0Ah as "\x0A".
std::string escape_bytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte >= 0x20 && byte <= 0x7E) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

}  // namespace tools
