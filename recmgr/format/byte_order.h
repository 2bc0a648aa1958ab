// recmgr/format/byte_order.h - little-endian loads and stores over byte spans,
// the only way any on-disk or in-memory format field is read or written. Part
// of the format layer; every format header builds on it.
#ifndef ORDX_RECMGR_FORMAT_BYTE_ORDER_H
#define ORDX_RECMGR_FORMAT_BYTE_ORDER_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace recmgr::format {

// True when `width` bytes at `offset` lie inside a buffer of `size` bytes.
constexpr bool fits(std::size_t size, std::size_t offset, std::size_t width) {
  return offset <= size && width <= size - offset;
}

// Loads work byte by byte and assume no alignment. A field that does not lie
// wholly inside `bytes` reads as 0: nothing outside the span is touched.
constexpr uint16_t load_u16(std::span<const uint8_t> bytes,
                            std::size_t offset) {
  if (!fits(bytes.size(), offset, 2)) return 0;
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

constexpr uint32_t load_u32(std::span<const uint8_t> bytes,
                            std::size_t offset) {
  if (!fits(bytes.size(), offset, 4)) return 0;
  uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = (value << 8) | bytes[offset + i];
  return value;
}

constexpr uint64_t load_u64(std::span<const uint8_t> bytes,
                            std::size_t offset) {
  if (!fits(bytes.size(), offset, 8)) return 0;
  uint64_t value = 0;
  for (std::size_t i = 8; i-- > 0;) value = (value << 8) | bytes[offset + i];
  return value;
}

constexpr int16_t load_i16(std::span<const uint8_t> bytes, std::size_t offset) {
  return static_cast<int16_t>(load_u16(bytes, offset));
}

constexpr int32_t load_i32(std::span<const uint8_t> bytes, std::size_t offset) {
  return static_cast<int32_t>(load_u32(bytes, offset));
}

// Stores write nothing and return false when the field does not lie wholly
// inside `bytes`; true when it was written.
constexpr bool store_u16(std::span<uint8_t> bytes, std::size_t offset,
                         uint16_t value) {
  if (!fits(bytes.size(), offset, 2)) return false;
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
  return true;
}

constexpr bool store_u32(std::span<uint8_t> bytes, std::size_t offset,
                         uint32_t value) {
  if (!fits(bytes.size(), offset, 4)) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  return true;
}

constexpr bool store_u64(std::span<uint8_t> bytes, std::size_t offset,
                         uint64_t value) {
  if (!fits(bytes.size(), offset, 8)) return false;
  for (std::size_t i = 0; i < 8; ++i) {
    bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  return true;
}

constexpr bool store_i16(std::span<uint8_t> bytes, std::size_t offset,
                         int16_t value) {
  return store_u16(bytes, offset, static_cast<uint16_t>(value));
}

constexpr bool store_i32(std::span<uint8_t> bytes, std::size_t offset,
                         int32_t value) {
  return store_u32(bytes, offset, static_cast<uint32_t>(value));
}

}  // namespace recmgr::format

#endif  // ORDX_RECMGR_FORMAT_BYTE_ORDER_H
