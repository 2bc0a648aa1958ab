// tools/support/transfer_escape.cc - the text form of stored bytes, both ways.
#include "tools/support/transfer_escape.h"

#include <cstdint>

#include "tools/support/escape.h"

namespace tools {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence of two or more bytes that starts
// at `pos`, or 0 when none does there (overlong forms, surrogates and code
// points above 10FFFFh are not valid).
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() - pos < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!is_continuation(byte)) return 0;
    code = (code << 6) | (byte & 0x3Fu);
  }
  constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF) return 0;
  if (code >= 0xD800 && code <= 0xDFFF) return 0;
  return length;
}

bool is_plain_ascii(unsigned char byte) {
  return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\r' ||
         byte == '\n';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte that the \xHH at `pos` stands for, or -1 when none is there.
int hex_escape_at(std::string_view text, std::size_t pos) {
  if (text.size() - pos < 4 || text[pos + 1] != 'x') return -1;
  const int high = hex_value(text[pos + 2]);
  const int low = hex_value(text[pos + 3]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace

std::string escape_for_transfer(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[pos]);
    if (byte == '\\') {
      out += "\\\\";
      ++pos;
    } else if (is_plain_ascii(byte)) {
      out += bytes[pos++];
    } else if (const std::size_t n = utf8_sequence_length(bytes, pos); n != 0) {
      out.append(bytes.substr(pos, n));
      pos += n;
    } else {
      append_hex_escape(byte, out);
      ++pos;
    }
  }
  return out;
}

std::string unescape_transfer(std::string_view text, std::string& bytes) {
  bytes.clear();
  bytes.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] != '\\') {
      bytes += text[pos];
      continue;
    }
    if (pos + 1 < text.size() && text[pos + 1] == '\\') {
      bytes += '\\';
      ++pos;
      continue;
    }
    const int byte = hex_escape_at(text, pos);
    if (byte < 0) {
      return "a backslash at byte " + std::to_string(pos + 1) +
             " starts neither \\\\ nor \\xHH";
    }
    bytes += static_cast<char>(byte);
    pos += 3;
  }
  return {};
}

}  // namespace tools
