// strkit/packed/item_walk.h - the walk that the single-item exports share:
// over the layout and the packed bytes together, to one item number.
#ifndef ORDX_STRKIT_PACKED_ITEM_WALK_H
#define ORDX_STRKIT_PACKED_ITEM_WALK_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "strkit/packed/layout_scan.h"

namespace strkit::packed {

// The packed bytes a walk reads: `size` bytes at `data`. With `trusted` the
// caller vouches for a whole packed string at `data` and `size` is ignored:
// the walk makes no test for a malformed string.
struct PackedBytes {
  const uint8_t* data = nullptr;
  std::size_t size = 0;
  bool trusted = false;
};

// Where the walk found its item.
struct ItemPlace {
  Element element;         // the element the item belongs to
  std::size_t offset = 0;  // numeric: its first byte; string: its length word
  uint16_t length = 0;     // string: the text length L
};

// Walk results besides the SS_ codes.
inline constexpr int kItemFound = 0;
inline constexpr int kWalkLayoutEnded = 1;  // layout ended or stopped first
inline constexpr int kWalkBytesEnded = 2;   // no bytes left before an element

// Sentinel for an empty item type text (it matches no type character).
inline constexpr int kNoTypeChar = -1;

// Walks `layout` and `packed` to item number `item` (from 1; a number below
// 1 is never reached). A numeric item is found only when `type_text_char`
// (the first byte of the item type text, or kNoTypeChar) equals its type
// character. Fills `place` when the item is found.
// Returns kItemFound, kWalkLayoutEnded, kWalkBytesEnded, SS_TYPE_MISMATCH,
// or SS_MALFORMED (bytes end inside an item, or a length passes the end).
[[nodiscard]] int walk_to_item(std::span<const char> layout, PackedBytes packed,
                               int32_t item, int type_text_char,
                               ItemPlace& place);

}  // namespace strkit::packed

#endif  // ORDX_STRKIT_PACKED_ITEM_WALK_H
