// platform/string_bytes.h - the bytes of one host string variable: 0 to
// 65,535 of them, kept inside the variable while they are few and in a heap
// block of exactly their length beyond that. A block can be made without
// writing its bytes first, for a caller that is about to write every one.
// Platform layer, internal to the string table.
#ifndef ORDX_PLATFORM_STRING_BYTES_H
#define ORDX_PLATFORM_STRING_BYTES_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

class StringBytes {
 public:
  // Texts up to this length need no heap block (the whole object is 32
  // bytes, as a std::string is).
  static constexpr std::size_t kInlineBytes = 22;

  StringBytes() = default;  // the empty text
  StringBytes(StringBytes&& other) noexcept { swap(other); }
  StringBytes& operator=(StringBytes&& other) noexcept;
  StringBytes(const StringBytes&) = delete;
  StringBytes& operator=(const StringBytes&) = delete;

  // `length` bytes copied from `bytes`. REQUIRES: `bytes` has `length`
  // readable bytes (it may be null when `length` is 0). Throws
  // std::bad_alloc.
  static StringBytes copy_of(const void* bytes, uint16_t length);

  // `length` zero bytes. Throws std::bad_alloc.
  static StringBytes zeros(uint16_t length);

  // `length` bytes that hold no defined value yet: the caller writes every
  // one through data() before anything reads them (a copy of the text, a
  // length and a swap are fine). Throws std::bad_alloc.
  static StringBytes for_overwrite(uint16_t length);

  uint16_t size() const { return size_; }

  // The bytes, writable for size(); never null, also for the empty text.
  // Valid until the object is swapped, assigned or destroyed.
  char* data() { return heap_ ? heap_.get() : inline_; }
  const char* data() const { return heap_ ? heap_.get() : inline_; }

  void swap(StringBytes& other) noexcept;

 private:
  std::unique_ptr<char[]> heap_;    // null while the text fits inline_
  uint16_t size_ = 0;               // bytes in use
  char inline_[kInlineBytes] = {};  // the text up to kInlineBytes; zeroed
};

}  // namespace platform

#endif  // ORDX_PLATFORM_STRING_BYTES_H
