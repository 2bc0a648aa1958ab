// recmgr/format/first_key_format.h - the first-key file (.OXF): one slot per
// physical page recording that page's first entry. Part of the format layer.
//
// Byte order: little-endian. Slot p (1-based) starts at (p - 1) x
// keySlotSize.
//
// Offset (in slot) | Width                   | Name     | Meaning
// -----------------+-------------------------+----------+-------------------
//                0 |                     i16 | fragment | fragment number of
//                  |                         |          | the first entry
//                2 | up to keySlotSize - 3   | key      | its key, cut to fit
//          2 + len |                       1 | (NUL)    | 0
//            after | up to keySlotSize       | (fill)   | 0
//
// Invariants every writer keeps:
//   1. 4 <= keySlotSize (the header's range);
//   2. the key holds no 0 byte and ends with a 0 byte inside the slot;
//   3. every byte after that 0 is 0.
// A new dataset's file holds initialPages slots of zeros.
#ifndef ORDX_RECMGR_FORMAT_FIRST_KEY_FORMAT_H
#define ORDX_RECMGR_FORMAT_FIRST_KEY_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace recmgr::format {

inline constexpr std::size_t kSlotFragmentOffset = 0;
inline constexpr std::size_t kSlotKeyOffset = 2;
// Bytes of a slot that are not key: the fragment number and the NUL.
inline constexpr std::size_t kSlotOverhead = 3;
inline constexpr std::size_t kMinSlotSize = 4;

// The longest key a slot of `slot_size` bytes records.
constexpr std::size_t slot_key_capacity(std::size_t slot_size) {
  return slot_size < kSlotOverhead ? 0 : slot_size - kSlotOverhead;
}

// Fills `slot` (all keySlotSize bytes of it) with the fragment number, the
// key cut to slot_key_capacity bytes (and at its first 0 byte, if any), a
// NUL and zero fill. Returns false and writes nothing when the slot is
// shorter than kMinSlotSize.
[[nodiscard]] bool encode_first_key_slot(std::span<uint8_t> slot,
                                         int16_t fragment,
                                         std::span<const uint8_t> key);

// A slot's contents; `key` points into the slot and holds no NUL.
struct FirstKeySlot {
  int16_t fragment = 0;
  std::span<const uint8_t> key;
};

// Reads a slot: the key runs to its first 0 byte and never beyond
// slot_key_capacity bytes. Returns false when the slot is shorter than
// kMinSlotSize (`out` is then unchanged).
[[nodiscard]] bool decode_first_key_slot(std::span<const uint8_t> slot,
                                         FirstKeySlot& out);

}  // namespace recmgr::format

#endif  // ORDX_RECMGR_FORMAT_FIRST_KEY_FORMAT_H
