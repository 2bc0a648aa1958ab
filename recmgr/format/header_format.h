// recmgr/format/header_format.h - the 1068-byte header at the start of a
// dataset's map file (.OXM): the one definition of its offsets and sizes. Part
// of the format layer; the control block holds a byte-exact copy.
//
// Byte order: little-endian, every multi-byte field.
//
// Offset | Width | Name              | Meaning
// -------+-------+-------------------+----------------------------------------
//      0 |     8 | signature         | "ORDEX20" + NUL; the older "ORDEXDB" +
//        |       |                   | NUL is accepted as well
//      8 |   u32 | changeCount       | +1 per page split and per empty page
//        |       |                   | removed
//     12 |   u16 | pageSize          | bytes per data page, 1024 to 32768
//     14 |   u16 | pageCount         | data pages in use
//     16 |   u16 | reserved16        | 0
//     18 |   u16 | reserved18        | 0
//     20 |   u32 | mapOffset         | where the page map starts: 1068
//     24 |   u32 | reserved24        | 0
//     28 |   u16 | keySlotSize       | bytes per first-key slot; the largest
//        |       |                   | stored key with its overhead
//     30 |   u16 | initialPages      | pages and first-key slots made at create
//     32 |   u16 | growthPages       | pages added at a time as the file grows
//     34 |   u16 | freePages         | page slots allocated but not in use
//     36 |   u32 | keyCount          | keys stored, primary and secondary
//     40 |   i16 | notesUsed         | bytes of the notes area in use, its
//        |       |                   | terminating 0 included (1 = no notes)
//     42 |   i16 | notesCapacity     | size of the notes area in use: 1012
//     44 |  1012 | notes             | named notes, then 0, then zero fill
//   1056 |   u32 | modificationCount | +1 per accepted put, delete, note write
//   1060 |   u32 | writeStamp        | +1 per split, page removal, note write;
//        |       |                   | stamped into each page written
//   1064 |   u32 | recordCount       | records as the host sees them
//
// Map file:
//
//   0                1068                     1068 + 4 x (pageCount+freePages)
//   +-----------------+------------------------+
//   | header          | page map entries (u32) |
//   +-----------------+------------------------+
//
// Invariants every writer keeps (check_header in header.h verifies 1 to 8,
// the ones an open relies on; 9 is left to writers):
//   1. signature is one of the two accepted values;
//   2. 1024 <= pageSize <= 32768;
//   3. pageCount >= 1, initialPages >= 1, growthPages >= 1;
//   4. pageCount + freePages <= 16379 (the map stays below 65,520 bytes);
//   5. the map file holds mapOffset + 4 x (pageCount + freePages) bytes;
//   6. 4 <= keySlotSize <= 258;
//   7. 1 <= notesUsed <= notesCapacity <= 1012;
//   8. the notes entries end with a 0 byte at notes offset notesUsed - 1;
//   9. the notes bytes from notesUsed up to notesCapacity are 0.
// Older headers may carry notesCapacity above 1012 (the three counters at
// 1056 then lie inside the notes); the open corrects them before checking.
#ifndef ORDX_RECMGR_FORMAT_HEADER_FORMAT_H
#define ORDX_RECMGR_FORMAT_HEADER_FORMAT_H

#include <cstddef>
#include <cstdint>

namespace recmgr::format {

inline constexpr std::size_t kSignatureOffset = 0;
inline constexpr std::size_t kSignatureSize = 8;
inline constexpr std::size_t kChangeCountOffset = 8;
inline constexpr std::size_t kPageSizeOffset = 12;
inline constexpr std::size_t kPageCountOffset = 14;
inline constexpr std::size_t kReserved16Offset = 16;
inline constexpr std::size_t kReserved18Offset = 18;
inline constexpr std::size_t kMapOffsetOffset = 20;
inline constexpr std::size_t kReserved24Offset = 24;
inline constexpr std::size_t kKeySlotSizeOffset = 28;
inline constexpr std::size_t kInitialPagesOffset = 30;
inline constexpr std::size_t kGrowthPagesOffset = 32;
inline constexpr std::size_t kFreePagesOffset = 34;
inline constexpr std::size_t kKeyCountOffset = 36;
inline constexpr std::size_t kNotesUsedOffset = 40;
inline constexpr std::size_t kNotesCapacityOffset = 42;
inline constexpr std::size_t kNotesOffset = 44;
inline constexpr std::size_t kNotesSize = 1012;
inline constexpr std::size_t kModificationCountOffset = 1056;
inline constexpr std::size_t kWriteStampOffset = 1060;
inline constexpr std::size_t kRecordCountOffset = 1064;
inline constexpr std::size_t kHeaderSize = 1068;

// Each field starts where the one before it ends, and the last ends at the
// header's size.
static_assert(kSignatureOffset + kSignatureSize == kChangeCountOffset);
static_assert(kChangeCountOffset + 4 == kPageSizeOffset);
static_assert(kPageSizeOffset + 2 == kPageCountOffset);
static_assert(kPageCountOffset + 2 == kReserved16Offset);
static_assert(kReserved16Offset + 2 == kReserved18Offset);
static_assert(kReserved18Offset + 2 == kMapOffsetOffset);
static_assert(kMapOffsetOffset + 4 == kReserved24Offset);
static_assert(kReserved24Offset + 4 == kKeySlotSizeOffset);
static_assert(kKeySlotSizeOffset + 2 == kInitialPagesOffset);
static_assert(kInitialPagesOffset + 2 == kGrowthPagesOffset);
static_assert(kGrowthPagesOffset + 2 == kFreePagesOffset);
static_assert(kFreePagesOffset + 2 == kKeyCountOffset);
static_assert(kKeyCountOffset + 4 == kNotesUsedOffset);
static_assert(kNotesUsedOffset + 2 == kNotesCapacityOffset);
static_assert(kNotesCapacityOffset + 2 == kNotesOffset);
static_assert(kNotesOffset + kNotesSize == kModificationCountOffset);
static_assert(kModificationCountOffset + 4 == kWriteStampOffset);
static_assert(kWriteStampOffset + 4 == kRecordCountOffset);
static_assert(kRecordCountOffset + 4 == kHeaderSize);
// The widths of the table add up to the header's size.
static_assert(kSignatureSize + 4 + 2 + 2 + 2 + 2 + 4 + 4 + 2 + 2 + 2 + 2 + 4 +
                  2 + 2 + kNotesSize + 4 + 4 + 4 ==
              kHeaderSize);

// The two accepted signatures, NUL included.
inline constexpr char kSignatureCurrent[kSignatureSize] = {'O', 'R', 'D', 'E',
                                                           'X', '2', '0', '\0'};
inline constexpr char kSignatureOlder[kSignatureSize] = {'O', 'R', 'D', 'E',
                                                         'X', 'D', 'B', '\0'};

// Value ranges an open accepts.
inline constexpr uint32_t kMinPageSize = 1024;
inline constexpr uint32_t kMaxPageSize = 32768;
inline constexpr uint32_t kMaxPageSlots = 16379;  // pageCount + freePages
inline constexpr uint16_t kMinKeySlotSize = 4;
inline constexpr uint16_t kMaxKeySlotSize = 258;
inline constexpr int16_t kNotesCapacity = 1012;
static_assert(kNotesCapacity == kNotesSize);

// The page size of every dataset a create makes; a salvage reads a data
// file by it when the header does not say.
inline constexpr uint16_t kCreatedPageSize = 2048;
static_assert(kCreatedPageSize >= kMinPageSize &&
              kCreatedPageSize <= kMaxPageSize);

// The page sizes a create may be asked for: the powers of two from
// kMinPageSize to kMaxPageSize. An open accepts any pageSize in that range.
constexpr bool is_creatable_page_size(int64_t page_size) {
  return page_size >= kMinPageSize && page_size <= kMaxPageSize &&
         (page_size & (page_size - 1)) == 0;
}
static_assert(is_creatable_page_size(kCreatedPageSize));

// The map starts right after the header.
inline constexpr uint32_t kMapOffset = kHeaderSize;

}  // namespace recmgr::format

#endif  // ORDX_RECMGR_FORMAT_HEADER_FORMAT_H
