// recmgr/format/page_format.h - the byte layout of a data page (.OXD), of the
// entries on it and of the record data block: the one definition of their
// offsets and sizes. Part of the format layer.
//
// Byte order: little-endian, every multi-byte field.
//
// Page (P = pageSize bytes; U = used length):
//
// Offset | Width | Name       | Meaning
// -------+-------+------------+-------------------------------------------
//      0 |   u16 | reserved   | 0; never read
//      2 |   u16 | usedLength | bytes in use from offset 0 through the page
//        |       |            | stamp; 10 for a page without entries
//      4 |     - | entries    | zero or more entries, back to back
//  U - 6 |   u16 | terminator | 0, where the next entry's length would be
//  U - 4 |   u32 | pageStamp  | the header's writeStamp when the page was
//        |       |            | last written
//      U | P - U | free area  | all zero
//
//   0    2    4                               U-6  U-4      U            P
//   +----+----+--------+--------+- ... -+-----+----+--------+-----------+
//   | 0  | U  | entry  | entry  |       |entry| 0  | stamp  | 0 ... 0   |
//   +----+----+--------+--------+- ... -+-----+----+--------+-----------+
//
// Entry (offsets from the entry's start; L = entryLength, k = keyLength):
//
// Offset | Width     | Name        | Meaning
// -------+-----------+-------------+--------------------------------------
//      0 |       u16 | entryLength | the whole entry, header included;
//        |           |             | 6 to (P - 10) / 2
//      2 |       i16 | fragment    | -1 only fragment; 1 first of several;
//        |           |             | 2 .. n-1 middle; -n last of n; never 0
//      4 |        u8 | keyLength   | 1 to 255
//      5 |         k | key         | the key bytes, no terminator
//  5 + k | L - k - 5 | data        | this fragment of the record's data
//
// Record data block (a moveable global block; handle 0 = no data):
//
// Offset | Width | Name   | Meaning
// -------+-------+--------+---------------------------------------------
//      0 |   u16 | length | n, the data bytes that follow
//      2 |     n | data   | the record's data (blocks the engine makes
//        |       |        | are n + 3 bytes long)
//
// Invariants every writer keeps (check_page verifies them; validate_page
// the structural ones a load relies on, and the reserved word):
//   1. every entry lies inside the page: 6 <= entryLength <= (P - 10) / 2,
//      keyLength >= 1 and keyLength + 5 <= entryLength;
//   2. the entries are followed by the terminator at exactly U - 6, and
//      10 <= U <= P;
//   3. entries are in ascending key order; equal keys only for fragments of
//      one record, which follow one another in fragment order (a record may
//      start on an earlier page and end on a later one);
//   4. every byte from U to the end of the page is 0, and so is the
//      reserved word.
// A page whose usedLength is 10 has no entries and so no first entry: the
// bytes at 6 to 9 are its stamp, never a fragment number or a key.
//
// The head of a page (its reserved and used-length words and its first
// entry) is what a search builds on, so it is checked on its own: at each
// load the used length and the reserved word; where a search or a step
// leans on the page, that its first key is not above the next one on the
// page and that its first entry follows the last entry of the nearest
// earlier page with entries (by the rules of 3), unless its first-key slot
// records it (page_head.h).
#ifndef ORDX_RECMGR_FORMAT_PAGE_FORMAT_H
#define ORDX_RECMGR_FORMAT_PAGE_FORMAT_H

#include <cstddef>
#include <cstdint>

namespace recmgr::format {

// Page header and trailer.
inline constexpr std::size_t kPageReservedOffset = 0;
inline constexpr std::size_t kUsedLengthOffset = 2;
inline constexpr std::size_t kFirstEntryOffset = 4;
inline constexpr std::size_t kTerminatorSize = 2;
inline constexpr std::size_t kPageStampSize = 4;
// The stamp ends the used bytes; the terminator stands just before it.
inline constexpr std::size_t kStampFromEnd = kPageStampSize;
inline constexpr std::size_t kTerminatorFromEnd =
    kTerminatorSize + kPageStampSize;
// usedLength of a page without entries: header, terminator and stamp.
inline constexpr std::size_t kEmptyPageUsed =
    kFirstEntryOffset + kTerminatorSize + kPageStampSize;
static_assert(kPageReservedOffset + 2 == kUsedLengthOffset);
static_assert(kUsedLengthOffset + 2 == kFirstEntryOffset);
static_assert(kEmptyPageUsed == 10);

// Entry header.
inline constexpr std::size_t kEntryLengthOffset = 0;
inline constexpr std::size_t kEntryFragmentOffset = 2;
inline constexpr std::size_t kEntryKeyLengthOffset = 4;
inline constexpr std::size_t kEntryKeyOffset = 5;
inline constexpr std::size_t kEntryHeaderSize = kEntryKeyOffset;
static_assert(kEntryLengthOffset + 2 == kEntryFragmentOffset);
static_assert(kEntryFragmentOffset + 2 == kEntryKeyLengthOffset);
static_assert(kEntryKeyLengthOffset + 1 == kEntryKeyOffset);

inline constexpr std::size_t kMinKeyLength = 1;
inline constexpr std::size_t kMaxKeyLength = 255;
inline constexpr std::size_t kMinEntryLength = kEntryHeaderSize + kMinKeyLength;

// The largest entry: two of them and the page overhead fit one page.
constexpr std::size_t max_entry_length(std::size_t page_size) {
  return page_size < kEmptyPageUsed ? 0 : (page_size - kEmptyPageUsed) / 2;
}

// Fragment numbers.
inline constexpr int16_t kOnlyFragment = -1;
inline constexpr int16_t kFirstFragment = 1;

// Record data block.
inline constexpr std::size_t kRecordLengthOffset = 0;
inline constexpr std::size_t kRecordDataOffset = 2;
// A delivered block holds the length word, the data and one spare byte.
inline constexpr std::size_t kRecordBlockOverhead = 3;
// The scratch block in which a record of several fragments is gathered.
inline constexpr std::size_t kAssemblySize = 65500;

// What validate_page and check_page find wrong, in checking order, and
// what confirm_page_head finds. There is no code 4. A page that fails is
// reported as 2000 + n: by a load for 1, 2, 3, 5 and 8 (8 only for the
// reserved word), where a search leans on it for 9.
enum PageFault : int {
  kPageSound = 0,
  kPageEntryLengthBad = 1,  // entry length below 6 or above (P - 10) / 2
  kPageKeyLengthBad = 2,    // key length 0, or key length + 5 > entry length
  kPageEntryPastEnd = 3,    // an entry (or its header) runs past the page
  kPageUsedLengthBad = 5,   // terminator not at U - 6, or U outside 10..P
  kPageKeyOrderBad = 6,     // keys out of order (check_page only)
  kPageFragmentsBad = 7,    // fragment numbering broken (check_page only)
  kPageFreeAreaDirty = 8,   // a non-zero byte past U or in the reserved word
  kPageHeadMisplaced = 9,   // the first entry out of order with the entry
                            // after it or the page before it
                            // (confirm_page_head only)
};

}  // namespace recmgr::format

#endif  // ORDX_RECMGR_FORMAT_PAGE_FORMAT_H
