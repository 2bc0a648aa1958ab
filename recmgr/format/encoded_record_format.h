// recmgr/format/encoded_record_format.h - the encoded record: a host record
// variable packed by its layout, as a dataset stores it, ODXENCODE returns it
// and ODXDECODE takes it. Part of the format layer.
//
// Byte order: little-endian, as x86-64 stores the numbers.
//
// Field (layout) | In the host variable        | Encoded
// ---------------+-----------------------------+------------------------------
// %              | 2 bytes, 16-bit integer     | the 2 bytes, unchanged
// & !            | 4 bytes, 32-bit int / float | the 4 bytes, unchanged
// # @            | 8 bytes, double / currency  | the 8 bytes, unchanged
// $              | 4 bytes, host string handle | u16 length L, the L bytes
//                | (0 = no string)             | (L = 0 for handle 0)
// $*n            | n characters, inline        | u16 length L, the first L
//                |                             | bytes; L = n less trailing
//                |                             | blanks (20h)
//
// A record data block (page_format.h) holds the encoded
// record of T bytes behind its u16 length T:
//
//   0      2                                              2 + T
//   +------+--------+--------+--------+- ... -+--------+
//   |  T   | field1 | field2 | field3 |       | fieldk |
//   +------+--------+--------+--------+- ... -+--------+
//
// Invariants every writer keeps:
//   1. the fields follow each other in layout order, no padding, no tags;
//   2. a string field's L bytes follow its length word, L <= 65,535, and
//      a fixed string's L is at most its width n;
//   3. T <= 65,499: the most data the key engine delivers back.
// When the layout is read for encoding, blanks, commas, digits and the
// upper-case X are passed over wherever they stand; every other character
// outside the field types (lower-case x included) is refused.
#ifndef ORDX_RECMGR_FORMAT_ENCODED_RECORD_FORMAT_H
#define ORDX_RECMGR_FORMAT_ENCODED_RECORD_FORMAT_H

#include <cstddef>

namespace recmgr::format {

inline constexpr std::size_t kInt16Width = 2;         // %
inline constexpr std::size_t kInt32Width = 4;         // &
inline constexpr std::size_t kFloatWidth = 4;         // !
inline constexpr std::size_t kDoubleWidth = 8;        // #
inline constexpr std::size_t kCurrencyWidth = 8;      // @
inline constexpr std::size_t kHandleWidth = 4;        // $ in the host variable
inline constexpr std::size_t kStringLengthWidth = 2;  // before string bytes
// The longest encoded record: a longer one could be stored but never read
// back, since the engine gathers at most 65,499 bytes of record data.
inline constexpr std::size_t kMaxEncodedLength = 65499;
// The longest layout the encoder and decoder take (the dataset's layoutText
// holds 255 characters; the exports refuse 256 and more).
inline constexpr std::size_t kMaxCodecLayoutLength = 255;

}  // namespace recmgr::format

#endif  // ORDX_RECMGR_FORMAT_ENCODED_RECORD_FORMAT_H
