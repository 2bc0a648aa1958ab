// recmgr/records/key_text.h - keys and values as the record operations
// handle them: up to 255 bytes in a buffer with room for the NUL, read
// from host string arguments and blank-normalised. Part of the record
// operations layer.
#ifndef ORDX_RECMGR_RECORDS_KEY_TEXT_H
#define ORDX_RECMGR_RECORDS_KEY_TEXT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "include/ordxhost.h"
#include "recmgr/files/control_block.h"

namespace recmgr::records {

// The longest key or value: 255 bytes.
inline constexpr std::size_t kMaxKeyText = files::kValueBufferSize - 1;

// A key or value: `size` bytes, followed by a NUL inside the buffer.
struct KeyText {
  std::array<char, files::kValueBufferSize> bytes{};
  std::size_t size = 0;

  std::span<const char> view() const {
    return std::span<const char>(bytes).first(size);
  }
  // Replaces the text. Returns false and changes nothing when `text` is
  // longer than 255 bytes.
  [[nodiscard]] bool assign(std::span<const char> text);
};

// True when `text` holds the byte 00h or 01h, which no key or secondary
// value may hold (01h separates a secondary value from its primary key; a
// 00h would cut the text short).
bool has_forbidden_byte(std::span<const char> text);

// Reads the host string `key` as a key argument and normalises its blanks
// (leading and trailing blanks removed, inner runs made one blank). Handle
// 0 reads as the empty key. Returns 0; 6 (ORD_INVALID_KEY) when it is
// longer than 255 bytes or holds 00h or 01h; 5 (ORD_BAD_FORMAT) when a
// non-zero handle names no live string or its bytes cannot be had.
[[nodiscard]] int read_key_argument(HSTR key, KeyText& out);

// Assigns `text` to the host string variable `variable`. Returns 0, or 12
// (ORD_OUT_OF_MEMORY) when the assignment fails.
// REQUIRES: `variable` is not 0.
[[nodiscard]] int assign_text(HSTR variable, std::span<const char> text);

}  // namespace recmgr::records

#endif  // ORDX_RECMGR_RECORDS_KEY_TEXT_H
