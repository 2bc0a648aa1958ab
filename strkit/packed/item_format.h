// strkit/packed/item_format.h - the packed item string: the byte format that
// keeps several typed items in one host string, its sizes, its little-endian
// access helpers and its checker. Bottom of the packed item string layer.
//
// Byte order: little-endian throughout (numbers as x86-64 stores them).
//
// A packed item string has no header, separator or terminator: it is the
// encodings of the layout's items, back to back in item order (element by
// element, piece by piece, each piece's items in order).
//
//   Offset | Width | Name     | Meaning
//   -------+-------+----------+------------------------------------------
//   p      | 2     | %        | 16-bit integer, the host's bytes unchanged
//   p      | 4     | ! or &   | 32-bit real or integer, bytes unchanged
//   p      | 8     | # or @   | 64-bit real or currency, bytes unchanged
//   p      | 2     | length   | $ and $*n: unsigned text length L
//   p + 2  | L     | text     | $ and $*n: the text, any bytes
//
//   +------+----------+----+------+------+--------+-- ...
//   | %(2) | !(4)     | L  | text | L=0  | #(8)   |
//   +------+----------+----+------+------+--------+-- ...
//
// A $*n item is stored exactly like a $ item (its width only shapes host
// record fields, where the text is padded with spaces and the stored text is
// the field without its trailing spaces). The *empty packed form* of a layout
// is its packed string with every number 0 and every text empty: 2, 4 or 8
// zero bytes per numeric item and 2 zero bytes per string item.
//
// Invariants every writer keeps:
//   1. The string holds exactly the items of its layout, in item order, with
//      no byte before, between or after them.
//   2. Every string item's length word equals the number of text bytes that
//      follow it.
//   3. The whole string is at most kMaxPackedBytes long (one host string).
//   4. Numbers are copied byte for byte and never converted.
#ifndef ORDX_STRKIT_PACKED_ITEM_FORMAT_H
#define ORDX_STRKIT_PACKED_ITEM_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "recmgr/format/byte_order.h"

namespace strkit::packed {

// Sizes of the format.
inline constexpr std::size_t kIntegerBytes = 2;   // %
inline constexpr std::size_t kSingleBytes = 4;    // !
inline constexpr std::size_t kLongBytes = 4;      // &
inline constexpr std::size_t kDoubleBytes = 8;    // #
inline constexpr std::size_t kCurrencyBytes = 8;  // @
inline constexpr std::size_t kLengthWordBytes = 2;
inline constexpr std::size_t kMaxPackedBytes = 0xFFFF;

// Host record fields (not part of the packed string, laid out by the same
// layout): a $ piece holds one host string handle; $*n fields pad with this.
inline constexpr std::size_t kHandleFieldBytes = 4;
inline constexpr uint8_t kPadByte = 0x20;

// The handles of a $ piece with k items: H, then H with its low word
// advanced by this, and so on (the high word never changes).
inline constexpr uint32_t kArrayHandleStride = 2;

static_assert(kIntegerBytes == sizeof(int16_t));
static_assert(kSingleBytes == sizeof(float) && kLongBytes == sizeof(int32_t));
static_assert(kDoubleBytes == sizeof(double));
static_assert(kCurrencyBytes == sizeof(int64_t));
static_assert(kLengthWordBytes == sizeof(uint16_t));
static_assert(kHandleFieldBytes == sizeof(uint32_t));

// Little-endian loads and stores: the record manager's, the one definition
// of the byte order. A field that does not lie wholly inside its span reads
// as 0 and is not written.
using recmgr::format::load_u16;
using recmgr::format::load_u32;
using recmgr::format::store_u16;
using recmgr::format::store_u32;
// The next handle of a $ piece's items: the low word advanced by the stride.
inline uint32_t next_array_handle(uint32_t handle) {
  return (handle & 0xFFFF0000u) | ((handle + kArrayHandleStride) & 0x0000FFFFu);
}

// Checker results: why a byte string is not a packed item string of a layout.
inline constexpr int kPackedOk = 0;
inline constexpr int kPackedLayoutStops = 1;  // the layout has a stop
inline constexpr int kPackedTooShort = 2;     // bytes end inside the items
inline constexpr int kPackedBadLength = 3;    // a length word passes the end
inline constexpr int kPackedTrailing = 4;     // bytes after the last item
inline constexpr int kPackedTooLong = 5;      // over kMaxPackedBytes

// Verifies the invariants above: `packed` holds exactly the items of
// `layout` (the whole layout, which must scan without a stop). Returns
// kPackedOk or the first failure in the order listed.
[[nodiscard]] int check_packed_items(std::span<const char> layout,
                                     std::span<const uint8_t> packed);

}  // namespace strkit::packed

#endif  // ORDX_STRKIT_PACKED_ITEM_FORMAT_H
