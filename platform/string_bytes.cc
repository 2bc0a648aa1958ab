// platform/string_bytes.cc - making, filling and swapping the bytes of a
// host string variable. Platform layer.
#include "platform/string_bytes.h"

#include <cstring>
#include <utility>

namespace platform {

StringBytes& StringBytes::operator=(StringBytes&& other) noexcept {
  StringBytes gone(std::move(other));
  swap(gone);
  return *this;
}

StringBytes StringBytes::for_overwrite(uint16_t length) {
  StringBytes made;
  // make_unique_for_overwrite default-initialises the chars: no pass over
  // bytes that the caller writes next. Short texts use the zeroed inline
  // bytes.
  if (length > kInlineBytes) {
    made.heap_ = std::make_unique_for_overwrite<char[]>(length);
  }
  made.size_ = length;
  return made;
}

StringBytes StringBytes::copy_of(const void* bytes, uint16_t length) {
  StringBytes made = for_overwrite(length);
  if (length != 0) std::memcpy(made.data(), bytes, length);
  return made;
}

StringBytes StringBytes::zeros(uint16_t length) {
  StringBytes made = for_overwrite(length);
  std::memset(made.data(), 0, length);
  return made;
}

void StringBytes::swap(StringBytes& other) noexcept {
  heap_.swap(other.heap_);
  std::swap(size_, other.size_);
  // Whole fixed-size copies: a few register moves, no loop.
  char held[kInlineBytes];
  std::memcpy(held, inline_, kInlineBytes);
  std::memcpy(inline_, other.inline_, kInlineBytes);
  std::memcpy(other.inline_, held, kInlineBytes);
}

}  // namespace platform
