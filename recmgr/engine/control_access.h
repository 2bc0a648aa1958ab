// recmgr/engine/control_access.h - the page engine's reads and updates of
// the control block: header fields, page buffer, page map, lastError. Part
// of the page engine; header and map access goes through byte_order.h.
#ifndef ORDX_RECMGR_ENGINE_CONTROL_ACCESS_H
#define ORDX_RECMGR_ENGINE_CONTROL_ACCESS_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "recmgr/files/control_block.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/map_format.h"

namespace recmgr::engine {

using files::ControlBlock;

inline std::span<uint8_t> header_bytes(ControlBlock& cb) {
  return std::span<uint8_t>(cb.header);
}
inline std::span<const uint8_t> header_bytes(const ControlBlock& cb) {
  return std::span<const uint8_t>(cb.header);
}

inline uint16_t page_size(const ControlBlock& cb) {
  return format::load_u16(header_bytes(cb), format::kPageSizeOffset);
}
inline uint16_t page_count(const ControlBlock& cb) {
  return format::load_u16(header_bytes(cb), format::kPageCountOffset);
}
inline uint16_t free_pages(const ControlBlock& cb) {
  return format::load_u16(header_bytes(cb), format::kFreePagesOffset);
}
inline uint16_t key_slot_size(const ControlBlock& cb) {
  return format::load_u16(header_bytes(cb), format::kKeySlotSizeOffset);
}
inline uint32_t write_stamp(const ControlBlock& cb) {
  return format::load_u32(header_bytes(cb), format::kWriteStampOffset);
}
inline uint16_t initial_pages(const ControlBlock& cb) {
  return format::load_u16(header_bytes(cb), format::kInitialPagesOffset);
}
inline uint16_t growth_pages(const ControlBlock& cb) {
  return format::load_u16(header_bytes(cb), format::kGrowthPagesOffset);
}
inline uint32_t key_count(const ControlBlock& cb) {
  return format::load_u32(header_bytes(cb), format::kKeyCountOffset);
}

// Header stores for the engine's writers (insertion, deletion, page slots);
// the caller sets headerDirty.
inline void store_header_u16(ControlBlock& cb, std::size_t offset,
                             uint16_t value) {
  (void)format::store_u16(header_bytes(cb), offset, value);
}
inline void store_header_u32(ControlBlock& cb, std::size_t offset,
                             uint32_t value) {
  (void)format::store_u32(header_bytes(cb), offset, value);
}
// Adds `delta` (wrapping) to a 32-bit header counter.
inline void add_header_u32(ControlBlock& cb, std::size_t offset,
                           int32_t delta) {
  const uint32_t now = format::load_u32(header_bytes(cb), offset);
  store_header_u32(cb, offset, now + static_cast<uint32_t>(delta));
}

// Page map slots: pages in use and free slots.
inline uint32_t map_slots(const ControlBlock& cb) {
  return uint32_t{page_count(cb)} + free_pages(cb);
}

// The page buffer while attached (pageSize bytes; empty when detached).
// REQUIRES: the buffer holds pageSize bytes (attach makes it so).
inline std::span<uint8_t> page_image(ControlBlock& cb) {
  return cb.pageBuffer == nullptr
             ? std::span<uint8_t>()
             : std::span<uint8_t>(cb.pageBuffer, page_size(cb));
}

// The page map image while attached (4 x slots bytes; empty when detached).
// REQUIRES: the image holds that many bytes (attach and growth make it so).
inline std::span<uint8_t> map_image(ControlBlock& cb) {
  return cb.pageMap == nullptr
             ? std::span<uint8_t>()
             : std::span<uint8_t>(cb.pageMap, format::map_bytes(map_slots(cb)));
}

// Map entry `index` (0-based); 0 when it lies outside the map.
inline uint32_t map_entry(ControlBlock& cb, uint32_t index) {
  return format::load_u32(map_image(cb), format::map_bytes(index));
}

// Stores a code in lastError unless a condition is already recorded there.
inline void set_error_if_clear(ControlBlock& cb, int code) {
  if (cb.lastError == 0) cb.lastError = static_cast<uint16_t>(code);
}

inline void store_error(ControlBlock& cb, int code) {
  cb.lastError = static_cast<uint16_t>(code);
}

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_CONTROL_ACCESS_H
