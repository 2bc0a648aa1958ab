// strkit/common/byte_scan.h - counting and placing one byte value in a text
// sixteen bytes at a time (SSE2, which every x86-64 processor has): the
// scans behind one-byte delimiters and the blanks of trimming.
#ifndef ORDX_STRKIT_COMMON_BYTE_SCAN_H
#define ORDX_STRKIT_COMMON_BYTE_SCAN_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace strkit::common {

// The number of bytes of `text` equal to `b`.
std::size_t count_byte(std::string_view text, unsigned char b);

// Where the `k`-th (from 1) byte equal to `b` is in `text`, or
// std::string_view::npos when there are fewer than k (or k is 0). `seen`
// receives how many were found, at most k.
std::size_t find_nth_byte(std::string_view text, unsigned char b, std::size_t k,
                          std::size_t& seen);

// Bit i set when bytes[i] == b, for the 64 bytes from `bytes`.
// REQUIRES: 64 readable bytes at `bytes`.
uint64_t match_mask_64(const char* bytes, unsigned char b);

}  // namespace strkit::common

#endif  // ORDX_STRKIT_COMMON_BYTE_SCAN_H
