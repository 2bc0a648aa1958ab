// recmgr/format/checksum.h - the CRC-32C (Castagnoli) checksum that guards
// each record of the write-ahead log. Part of the format layer.
#ifndef ORDX_RECMGR_FORMAT_CHECKSUM_H
#define ORDX_RECMGR_FORMAT_CHECKSUM_H

#include <cstdint>
#include <span>

namespace recmgr::format {

// The CRC-32C of `bytes`, continued from `crc` (0 to start): feeding a
// buffer in pieces gives the checksum of the whole.
[[nodiscard]] uint32_t crc32c(std::span<const uint8_t> bytes, uint32_t crc = 0);

}  // namespace recmgr::format

#endif  // ORDX_RECMGR_FORMAT_CHECKSUM_H
