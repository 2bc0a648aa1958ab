// recmgr/records/dataset_info.h - the information record of an open
// dataset: its counts, page shape, note room, key length and layout text
// copied into a host record variable. Part of the record operations layer.
//
// Byte order: little-endian, fields back to back (24 bytes).
//
// Offset | Width | Name           | Value
// -------+-------+----------------+------------------------------------------
//      0 |   i32 | records        | recordCount
//      4 |   i16 | pagesInUse     | pageCount
//      6 |   i16 | freePages      | freePages
//      8 |   i16 | keyLength      | the layout note's leading number - 3 (the
//        |       |                | key length of the create, at most 252);
//        |       |                | unchanged without a layout note
//     10 |   i16 | pageSize       | pageSize
//     12 |   i16 | reserved       | 0
//     14 |   i16 | initialPages   | initialPages
//     16 |   i16 | growthPages    | growthPages
//     18 |   i16 | freeNoteBytes  | notesCapacity - notesUsed
//     20 |  HSTR | layout         | the layout text: assigned to the string
//        |       |                | the field holds, or a new string stored
//        |       |                | there when it holds 0
//
// Invariants: every field lies inside the host's memory block (the whole
// record is refused otherwise), and the numbers are written before the
// layout field is looked at, so they are filled whatever the layout gives.
#ifndef ORDX_RECMGR_RECORDS_DATASET_INFO_H
#define ORDX_RECMGR_RECORDS_DATASET_INFO_H

#include <cstddef>
#include <cstdint>

namespace recmgr::records {

inline constexpr std::size_t kInfoRecordsOffset = 0;
inline constexpr std::size_t kInfoPagesInUseOffset = 4;
inline constexpr std::size_t kInfoFreePagesOffset = 6;
inline constexpr std::size_t kInfoKeyLengthOffset = 8;
inline constexpr std::size_t kInfoPageSizeOffset = 10;
inline constexpr std::size_t kInfoReservedOffset = 12;
inline constexpr std::size_t kInfoInitialPagesOffset = 14;
inline constexpr std::size_t kInfoGrowthPagesOffset = 16;
inline constexpr std::size_t kInfoFreeNoteBytesOffset = 18;
inline constexpr std::size_t kInfoLayoutOffset = 20;
inline constexpr std::size_t kInfoSize = 24;

static_assert(kInfoRecordsOffset + 4 == kInfoPagesInUseOffset);
static_assert(kInfoPagesInUseOffset + 2 == kInfoFreePagesOffset);
static_assert(kInfoFreePagesOffset + 2 == kInfoKeyLengthOffset);
static_assert(kInfoKeyLengthOffset + 2 == kInfoPageSizeOffset);
static_assert(kInfoPageSizeOffset + 2 == kInfoReservedOffset);
static_assert(kInfoReservedOffset + 2 == kInfoInitialPagesOffset);
static_assert(kInfoInitialPagesOffset + 2 == kInfoGrowthPagesOffset);
static_assert(kInfoGrowthPagesOffset + 2 == kInfoFreeNoteBytesOffset);
static_assert(kInfoFreeNoteBytesOffset + 2 == kInfoLayoutOffset);
static_assert(kInfoLayoutOffset + 4 == kInfoSize);

// The difference between the layout note's leading number (the header's
// keySlotSize when the layout was defined) and the key length.
inline constexpr int kKeySlotOverhead = 3;

// Fills the information record at `record` for the open dataset `handle`.
// The numbers are filled whenever the record is usable and the dataset
// attaches; the key length and the layout field then come from the layout
// note. Returns 0 when everything was delivered; 456 (a record that is null
// or not wholly inside one live memory block: nothing written); the
// attach's code (attach_failure_code: nothing written); with the numbers
// filled: 1 (no layout
// note: key length and layout field unchanged), 5 (the note holds no
// layout text after its number: layout field unchanged), 8 (damaged notes
// area), 12 (the layout string cannot be assigned or made); or the
// detach's code.
// REQUIRES: the frame lock is held; the calling task owns `handle`.
[[nodiscard]] int dataset_info(uint16_t handle, void* record);

}  // namespace recmgr::records

#endif  // ORDX_RECMGR_RECORDS_DATASET_INFO_H
