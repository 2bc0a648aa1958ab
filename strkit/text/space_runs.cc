// strkit/text/space_runs.cc - dropping the spaces that follow a space. Both
// ways mask the spaces of a 64-byte block; a space is dropped when its bit
// is set and so is the bit before it (across blocks through a carried bit).
// The SSE2 way copies the runs of kept bytes sixteen bytes at a time; the
// SSSE3 way packs each eight bytes with one shuffle from a table of the 256
// masks, and the AVX-512 way packs the whole block with one compress. Those
// two store whole groups: the next store overwrites what lies past the kept
// bytes, and kept bytes never run ahead of the bytes read, so no store
// passes the text's length.
#include "strkit/text/space_runs.h"

#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "strkit/common/byte_rules.h"
#include "strkit/common/byte_scan.h"

namespace strkit::text {
namespace {

constexpr std::size_t kBlock = 64;
constexpr std::size_t kChunk = 16;
constexpr uint64_t kAllBits = ~uint64_t{0};
static_assert(kSpaceRunsOverrun == kChunk - 1);
// The SSE2 way masks a block only while a run's last chunk, read whole,
// stays inside the text.
constexpr std::size_t kMaskedReach = kBlock + kSpaceRunsOverrun;

// The bits of the spaces to drop among `spaces`, given whether the byte
// before the block is a space (bit 0 of `space_before`).
uint64_t dropped_spaces(uint64_t spaces, uint64_t space_before) {
  return spaces & ((spaces << 1) | space_before);
}

// The byte-by-byte rule for what is left after the blocks.
std::size_t drop_in_tail(std::string_view rest, bool after_space, char* out) {
  std::size_t kept = 0;
  for (const char c : rest) {
    const bool space = common::is_blank(static_cast<unsigned char>(c));
    if (!(space && after_space)) out[kept++] = c;
    after_space = space;
  }
  return kept;
}

// Copies the `length` bytes at `from` to `to` in whole chunks.
void copy_chunks(char* to, const char* from, std::size_t length) {
  for (std::size_t i = 0; i < length; i += kChunk) {
    std::memcpy(to + i, from + i, kChunk);
  }
}

// Copies the bytes of the 64-byte block at `block` whose bits are set in
// `keep`, in order, to `out`; returns how many.
std::size_t copy_kept_bytes(const char* block, uint64_t keep, char* out) {
  std::size_t kept = 0;
  while (keep != 0) {
    const int start = std::countr_zero(keep);
    // The shift brings zeros in from the top, so the run always ends.
    const int length = std::countr_zero(~(keep >> start));
    copy_chunks(out + kept, block + start, static_cast<std::size_t>(length));
    kept += static_cast<std::size_t>(length);
    const int end = start + length;
    keep = end == static_cast<int>(kBlock) ? 0 : keep & (kAllBits << end);
  }
  return kept;
}

// For each mask of eight bytes, the shuffle that packs the bytes whose bits
// are set to the front (lanes past them are zeroed), and how many they are.
struct PackTable {
  uint8_t order[256][8];
  uint8_t count[256];
};

constexpr PackTable make_pack_table() {
  PackTable table{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned n = 0;
    for (uint8_t i = 0; i < 8; ++i) {
      if ((mask >> i & 1) != 0) table.order[mask][n++] = i;
    }
    table.count[mask] = static_cast<uint8_t>(n);
    for (; n < 8; ++n) table.order[mask][n] = 0x80;  // zeroes the lane
  }
  return table;
}

constexpr PackTable kPackTable = make_pack_table();

__m128i load_8(const void* bytes) {
  return _mm_loadl_epi64(static_cast<const __m128i*>(bytes));
}

using DropFunction = std::size_t (*)(std::string_view, char*);

DropFunction chosen_way() {
  if (processor_compresses_bytes()) return drop_repeated_spaces_compress;
  if (processor_shuffles_bytes()) return drop_repeated_spaces_shuffle;
  return drop_repeated_spaces_sse2;
}

}  // namespace

std::size_t drop_repeated_spaces_sse2(std::string_view text, char* out) {
  const char* bytes = text.data();
  std::size_t at = 0;
  std::size_t kept = 0;
  uint64_t space_before = 0;
  for (; text.size() - at >= kMaskedReach; at += kBlock) {
    const uint64_t spaces = common::match_mask_64(bytes + at, ' ');
    const uint64_t dropped = dropped_spaces(spaces, space_before);
    space_before = spaces >> (kBlock - 1);
    if (dropped == 0) {
      copy_chunks(out + kept, bytes + at, kBlock);
      kept += kBlock;
    } else {
      kept += copy_kept_bytes(bytes + at, ~dropped, out + kept);
    }
  }
  return kept + drop_in_tail(text.substr(at), space_before != 0, out + kept);
}

__attribute__((target("ssse3"))) std::size_t drop_repeated_spaces_shuffle(
    std::string_view text, char* out) {
  std::size_t at = 0;
  std::size_t kept = 0;
  uint64_t space_before = 0;
  for (; text.size() - at >= kBlock; at += kBlock) {
    const uint64_t spaces = common::match_mask_64(text.data() + at, ' ');
    const uint64_t keep = ~dropped_spaces(spaces, space_before);
    space_before = spaces >> (kBlock - 1);
    for (std::size_t group = 0; group < kBlock / 8; ++group) {
      const auto mask = static_cast<uint8_t>(keep >> (8 * group));
      const __m128i packed = _mm_shuffle_epi8(
          load_8(text.data() + at + 8 * group), load_8(kPackTable.order[mask]));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + kept), packed);
      kept += kPackTable.count[mask];
    }
  }
  return kept + drop_in_tail(text.substr(at), space_before != 0, out + kept);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) std::size_t
drop_repeated_spaces_compress(std::string_view text, char* out) {
  const __m512i space = _mm512_set1_epi8(' ');
  std::size_t at = 0;
  std::size_t kept = 0;
  uint64_t space_before = 0;
  for (; text.size() - at >= kBlock; at += kBlock) {
    const __m512i block = _mm512_loadu_si512(text.data() + at);
    const uint64_t spaces = _mm512_cmpeq_epi8_mask(block, space);
    const uint64_t dropped = dropped_spaces(spaces, space_before);
    space_before = spaces >> (kBlock - 1);
    const __m512i packed = _mm512_maskz_compress_epi8(~dropped, block);
    _mm512_storeu_si512(out + kept, packed);
    kept += kBlock - static_cast<std::size_t>(std::popcount(dropped));
  }
  return kept + drop_in_tail(text.substr(at), space_before != 0, out + kept);
}

bool processor_shuffles_bytes() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}

bool processor_compresses_bytes() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi2");
}

std::size_t drop_repeated_spaces(std::string_view text, char* out) {
  static const DropFunction way = chosen_way();
  return way(text, out);
}

}  // namespace strkit::text
