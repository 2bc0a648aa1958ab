// recmgr/format/header.h - the map file's header as field values: encoding,
// decoding, the header of a new dataset and the checks an open makes. Part of
// the format layer; offsets come from header_format.h only.
#ifndef ORDX_RECMGR_FORMAT_HEADER_H
#define ORDX_RECMGR_FORMAT_HEADER_H

#include <array>
#include <cstdint>
#include <span>

#include "recmgr/format/header_format.h"

namespace recmgr::format {

// Every field of the header, reserved ones included, so that a header read
// and written again comes back byte for byte.
struct HeaderFields {
  std::array<uint8_t, kSignatureSize> signature{};
  uint32_t changeCount = 0;
  uint16_t pageSize = 0;
  uint16_t pageCount = 0;
  uint16_t reserved16 = 0;
  uint16_t reserved18 = 0;
  uint32_t mapOffset = 0;
  uint32_t reserved24 = 0;
  uint16_t keySlotSize = 0;
  uint16_t initialPages = 0;
  uint16_t growthPages = 0;
  uint16_t freePages = 0;
  uint32_t keyCount = 0;
  int16_t notesUsed = 0;
  int16_t notesCapacity = 0;
  std::array<uint8_t, kNotesSize> notes{};
  uint32_t modificationCount = 0;
  uint32_t writeStamp = 0;
  uint32_t recordCount = 0;

  bool operator==(const HeaderFields&) const = default;
};

// Writes all 1068 bytes of `fields` into `out`. Returns false and writes
// nothing when `out` is shorter than kHeaderSize.
[[nodiscard]] bool encode_header(const HeaderFields& fields,
                                 std::span<uint8_t> out);

// Reads the fields from the first 1068 bytes of `in`. Returns false and
// leaves `fields` as it was when `in` is shorter than kHeaderSize.
[[nodiscard]] bool decode_header(std::span<const uint8_t> in,
                                 HeaderFields& fields);

// The header of a new dataset: the current signature, one page in use,
// keySlotSize min(key_length + 3, 255), initial_pages - 1 free slots, the
// map at 1068, an empty notes area of 1012 bytes, every counter 0.
// REQUIRES: initial_pages >= 1.
HeaderFields new_header(uint16_t page_size, uint16_t key_length,
                        uint16_t initial_pages, uint16_t growth_pages);

// What check_header finds wrong, one code per invariant, in checking order.
// An open answers every one of them with kOrdBadFile (8).
enum HeaderFault : int {
  kHeaderSound = 0,
  kHeaderTooShort = 1,         // fewer than 1068 bytes
  kHeaderBadSignature = 2,     // neither "ORDEX20" nor "ORDEXDB"
  kHeaderBadPageSize = 3,      // pageSize outside 1024 to 32768
  kHeaderNoPages = 4,          // pageCount 0
  kHeaderNoInitialPages = 5,   // initialPages 0
  kHeaderNoGrowthPages = 6,    // growthPages 0
  kHeaderTooManySlots = 7,     // pageCount + freePages above 16379
  kHeaderMapFileShort = 8,     // map file ends before the page map does
  kHeaderBadKeySlotSize = 9,   // keySlotSize outside 4 to 258
  kHeaderBadNotesCounts = 10,  // not 1 <= notesUsed <= notesCapacity <= 1012
  kHeaderBadNotesWalk = 11,    // entries do not end at notesUsed - 1
};

// Checks the invariants an open relies on (1 to 8 of header_format.h), in
// the order of HeaderFault, against a map file of `map_file_size` bytes.
// Returns kHeaderSound (0) or the first fault, through recmgr::corruption.
// Older headers must have been upgraded (notesCapacity lowered) before.
[[nodiscard]] int check_header(std::span<const uint8_t> header,
                               uint64_t map_file_size);

// True for an older header whose notes area the open shrinks to 1012 bytes:
// notesCapacity above 1012 and notesUsed at most 1012.
bool header_needs_upgrade(std::span<const uint8_t> header);

}  // namespace recmgr::format

#endif  // ORDX_RECMGR_FORMAT_HEADER_H
