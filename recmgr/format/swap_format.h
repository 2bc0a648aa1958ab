// recmgr/format/swap_format.h - the swap record (NAME.OXC): the commit point
// of a compaction, saying that the new files NAME.NXD, .NXF and .NXM are
// whole on the disk and replace the dataset's .OXD, .OXF and .OXM. Part of
// the format layer; recmgr/lifecycle/file_swap.h writes and obeys it.
//
// Byte order: little-endian, every multi-byte field.
//
// Offset | Width | Name        | Meaning
// -------+-------+-------------+------------------------------------------
//      0 |     8 | signature   | "ORDXSWP" + NUL
//      8 |   u32 | dataLength  | bytes of the new data file (.NXD)
//     12 |   u32 | indexLength | bytes of the new first-key file (.NXF)
//     16 |   u32 | mapLength   | bytes of the new map file (.NXM)
//     20 |   u32 | checksum    | CRC-32C (checksum.h) of bytes 0 to 19
//
// Invariants every writer keeps:
//   1. the file holds exactly kSwapRecordSize bytes;
//   2. the signature is kSwapSignature and the checksum matches;
//   3. the record is written only once the three new files are forced to
//      the disk with the lengths it names, and their directory entries too.
// A record that breaks 1 or 2 was cut short by a crash before the commit
// point: it commits nothing.
#ifndef ORDX_RECMGR_FORMAT_SWAP_FORMAT_H
#define ORDX_RECMGR_FORMAT_SWAP_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace recmgr::format {

inline constexpr std::size_t kSwapSignatureOffset = 0;
inline constexpr std::size_t kSwapSignatureSize = 8;
inline constexpr std::size_t kSwapDataLengthOffset = 8;
inline constexpr std::size_t kSwapIndexLengthOffset = 12;
inline constexpr std::size_t kSwapMapLengthOffset = 16;
inline constexpr std::size_t kSwapChecksumOffset = 20;
inline constexpr std::size_t kSwapRecordSize = 24;
static_assert(kSwapSignatureOffset + kSwapSignatureSize ==
              kSwapDataLengthOffset);
static_assert(kSwapDataLengthOffset + 4 == kSwapIndexLengthOffset);
static_assert(kSwapIndexLengthOffset + 4 == kSwapMapLengthOffset);
static_assert(kSwapMapLengthOffset + 4 == kSwapChecksumOffset);
static_assert(kSwapChecksumOffset + 4 == kSwapRecordSize);

inline constexpr char kSwapSignature[kSwapSignatureSize] = {
    'O', 'R', 'D', 'X', 'S', 'W', 'P', '\0'};

// The lengths of the three new files.
struct SwapRecord {
  uint32_t dataLength = 0;
  uint32_t indexLength = 0;
  uint32_t mapLength = 0;

  bool operator==(const SwapRecord&) const = default;
};

// Writes the record, signature and checksum included, into `out`. Returns
// false and writes nothing when `out` is not kSwapRecordSize bytes.
[[nodiscard]] bool encode_swap_record(const SwapRecord& record,
                                      std::span<uint8_t> out);

// Reads a record. Returns false, `record` unchanged, when `in` breaks
// invariant 1 or 2: a record that commits nothing.
[[nodiscard]] bool decode_swap_record(std::span<const uint8_t> in,
                                      SwapRecord& record);

}  // namespace recmgr::format

#endif  // ORDX_RECMGR_FORMAT_SWAP_FORMAT_H
