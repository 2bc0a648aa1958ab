// recmgr/format/checksum.cc - CRC-32C: the processor's instruction where there
// is one (x86-64 with SSE 4.2), else eight tables of 256 words (eight bytes a
// step). Part of the format layer.
#include "recmgr/format/checksum.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace recmgr::format {

namespace {

// The reflected form lets the table steps shift right and take each byte's lowest bit first, so
// bytes feed in the order they lie in memory.
constexpr uint32_t kPolynomial = 0x82F63B78;  // Castagnoli, reflected

using Tables = std::array<std::array<uint32_t, 256>, 8>;

// Row 0 holds the CRC of each single byte value after eight shift-and-xor steps. Row k is that
// byte followed by k zero bytes, so one lookup per byte can fold a whole eight-byte step.
constexpr Tables make_tables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit)
      c = (c >> 1) ^ ((c & 1) ? kPolynomial : 0);
    t[0][i] = c;
  }
  // Row k comes from row k-1 by feeding one more zero byte: shift out the low byte, then fold it
  // back through row 0.
  for (std::size_t k = 1; k < t.size(); ++k) {
    for (uint32_t i = 0; i < 256; ++i) {
      t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
  }
  return t;
}

constexpr Tables kTables = make_tables();

#if defined(__x86_64__)
// The register form of the sum (no inversion before or after).
__attribute__((target("sse4.2"))) uint32_t crc32c_instruction(
    std::span<const uint8_t> bytes, uint32_t crc) {
  // _mm_crc32_u64 takes and returns 64 bits, but only the low 32 carry the sum. The cast at the
  // end keeps just those for the byte tail.
  uint64_t wide = crc;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word = 0;
    // memcpy reads an unaligned word. On little-endian x86-64 this gives the byte order the
    // instruction expects.
    std::memcpy(&word, bytes.data() + i, sizeof word);
    wide = _mm_crc32_u64(wide, word);
  }
  auto narrow = static_cast<uint32_t>(wide);
  for (; i < bytes.size(); ++i) narrow = _mm_crc32_u8(narrow, bytes[i]);
  return narrow;
}

bool has_crc32c_instruction() {
  // The function-local static queries the processor once; later calls reuse the answer.
  static const bool present = __builtin_cpu_supports("sse4.2") != 0;
  return present;
}
#endif

}  // namespace

uint32_t crc32c(std::span<const uint8_t> bytes, uint32_t crc) {
  // The inversion here undoes the one at the return. Passing a returned value back in as `crc`
  // therefore continues the same stream: crc32c(b, crc32c(a)) equals crc32c of a followed by b.
  crc = ~crc;
#if defined(__x86_64__)
  if (has_crc32c_instruction()) return ~crc32c_instruction(bytes, crc);
#endif
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    // The first four bytes are xored with the running sum. Byte i has seven bytes after it in the
    // step, so it goes through row 7; byte i + 7 goes through row 0.
    const uint32_t low =
        crc ^ (uint32_t{bytes[i]} | uint32_t{bytes[i + 1]} << 8 |
               uint32_t{bytes[i + 2]} << 16 | uint32_t{bytes[i + 3]} << 24);
    crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^
          kTables[5][(low >> 16) & 0xFF] ^ kTables[4][low >> 24] ^
          kTables[3][bytes[i + 4]] ^ kTables[2][bytes[i + 5]] ^
          kTables[1][bytes[i + 6]] ^ kTables[0][bytes[i + 7]];
  }
  // Fewer than eight bytes remain, so they are folded one at a time through row 0.
  for (; i < bytes.size(); ++i) {
    crc = (crc >> 8) ^ kTables[0][(crc ^ bytes[i]) & 0xFF];
  }
  return ~crc;
}

}  // namespace recmgr::format
