// strkit/common/byte_scan.cc - the sixteen-bytes-at-a-time byte counts and
// places. A compare gives 0xFF (-1) in each lane that matches, so
// subtracting compares adds one per match to byte-wide counters, which a
// sum of absolute differences against zero then adds up.
#include "strkit/common/byte_scan.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>

namespace strkit::common {
namespace {

constexpr std::size_t kBlock = 64;        // four vectors
constexpr std::size_t kSuperBlock = 256;  // counted before looking inside
// Blocks a set of byte counters takes before one could pass 255: each
// block adds at most 4 to a counter.
constexpr std::size_t kBlocksPerSum = 63;

__m128i load(const char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Per lane, how many of the four vectors of the block at `bytes` hold
// `needle` there, as 0 to -4 (each match subtracts one).
__m128i block_matches(const char* bytes, __m128i needle) {
  const __m128i a = _mm_add_epi8(_mm_cmpeq_epi8(load(bytes), needle),
                                 _mm_cmpeq_epi8(load(bytes + 16), needle));
  const __m128i b = _mm_add_epi8(_mm_cmpeq_epi8(load(bytes + 32), needle),
                                 _mm_cmpeq_epi8(load(bytes + 48), needle));
  return _mm_add_epi8(a, b);
}

// The sum of the sixteen byte counters of `counts`.
std::size_t sum_counters(__m128i counts) {
  const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
  const __m128i high = _mm_unpackhi_epi64(sums, sums);
  return static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
         static_cast<std::size_t>(_mm_cvtsi128_si64(high));
}

// The matches of `needle` in `blocks` blocks from `bytes`.
std::size_t count_blocks(const char* bytes, std::size_t blocks,
                         __m128i needle) {
  __m128i counts = _mm_setzero_si128();
  for (std::size_t i = 0; i < blocks; ++i, bytes += kBlock) {
    counts = _mm_sub_epi8(counts, block_matches(bytes, needle));
  }
  return sum_counters(counts);
}

std::size_t count_tail(const char* bytes, std::size_t n, unsigned char b) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    count += static_cast<unsigned char>(bytes[i]) == b ? 1 : 0;
  }
  return count;
}

// The place of the lowest set bit of `mask` after dropping `skip` of them.
// REQUIRES: more than `skip` bits set.
int nth_set_bit(uint64_t mask, std::size_t skip) {
  for (; skip > 0; --skip) mask &= mask - 1;
  return std::countr_zero(mask);
}

}  // namespace

uint64_t match_mask_64(const char* bytes, unsigned char b) {
  const __m128i needle = _mm_set1_epi8(static_cast<char>(b));
  uint64_t mask = 0;
  for (int v = 0; v < 4; ++v) {
    const __m128i equal =
        _mm_cmpeq_epi8(load(bytes + std::ptrdiff_t{16} * v), needle);
    const auto bits = static_cast<uint16_t>(_mm_movemask_epi8(equal));
    mask |= static_cast<uint64_t>(bits) << (16 * v);
  }
  return mask;
}

std::size_t count_byte(std::string_view text, unsigned char b) {
  const __m128i needle = _mm_set1_epi8(static_cast<char>(b));
  const char* bytes = text.data();
  std::size_t left = text.size();
  std::size_t count = 0;
  while (left >= kBlock) {
    const std::size_t blocks = std::min(left / kBlock, kBlocksPerSum);
    count += count_blocks(bytes, blocks, needle);
    bytes += blocks * kBlock;
    left -= blocks * kBlock;
  }
  return count + count_tail(bytes, left, b);
}

std::size_t find_nth_byte(std::string_view text, unsigned char b, std::size_t k,
                          std::size_t& seen) {
  const __m128i needle = _mm_set1_epi8(static_cast<char>(b));
  std::size_t found = 0;
  std::size_t at = 0;
  // Whole super-blocks that end before the k-th match are only counted.
  while (k > 0 && text.size() - at >= kSuperBlock) {
    const std::size_t here =
        count_blocks(text.data() + at, kSuperBlock / kBlock, needle);
    if (found + here >= k) break;
    found += here;
    at += kSuperBlock;
  }
  // Then block by block with the place of every match, then byte by byte.
  for (; k > 0 && text.size() - at >= kBlock; at += kBlock) {
    const uint64_t mask = match_mask_64(text.data() + at, b);
    const auto here = static_cast<std::size_t>(std::popcount(mask));
    if (found + here >= k) {
      seen = k;
      return at + static_cast<std::size_t>(nth_set_bit(mask, k - found - 1));
    }
    found += here;
  }
  for (; k > 0 && at < text.size(); ++at) {
    if (static_cast<unsigned char>(text[at]) == b && ++found == k) {
      seen = k;
      return at;
    }
  }
  seen = found;
  return std::string_view::npos;
}

}  // namespace strkit::common
