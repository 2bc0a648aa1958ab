// tools/byte_fields.h - little-endian numbers in the host's record and
// information variables, read and written byte by byte within a span.
// Part of the command-line tool.
#ifndef ORDX_TOOLS_BYTE_FIELDS_H
#define ORDX_TOOLS_BYTE_FIELDS_H

#include <cstdint>
#include <span>

namespace tools {

// The bytes of `field` as a little-endian unsigned number (at most 8).
inline uint64_t load_le(std::span<const uint8_t> field) {
  uint64_t value = 0;
  for (std::size_t i = field.size(); i-- > 0;) {
    value = (value << 8) | field[i];
  }
  return value;
}

// Writes `value` little-endian into every byte of `field` (at most 8).
inline void store_le(std::span<uint8_t> field, uint64_t value) {
  for (uint8_t& b : field) {
    b = static_cast<uint8_t>(value);
    value >>= 8;
  }
}

}  // namespace tools

#endif  // ORDX_TOOLS_BYTE_FIELDS_H
