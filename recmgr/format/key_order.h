// recmgr/format/key_order.h - the order of keys: bytes compared unsigned
// with the letters A to Z folded to a to z, a key ending at its span's end
// or its first 0 byte, a shorter key first. The one definition of the rule,
// header-only, so that the engine, the checker, the tool and the string
// toolkit's ordered find all compare as the dataset does. Part of the
// format layer.
#ifndef ORDX_RECMGR_FORMAT_KEY_ORDER_H
#define ORDX_RECMGR_FORMAT_KEY_ORDER_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace recmgr::format {

// The byte as keys compare it: 0x41..0x5A become 0x61..0x7A, every other
// byte stays (0x80 and up are not folded).
constexpr uint8_t fold_key_byte(uint8_t b) {
  return (b >= 0x41 && b <= 0x5A) ? static_cast<uint8_t>(b + 0x20) : b;
}

constexpr char fold_key_char(char c) {
  return static_cast<char>(fold_key_byte(static_cast<uint8_t>(c)));
}

namespace detail {

constexpr std::array<uint8_t, 256> make_fold_table() {
  std::array<uint8_t, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b) {
    table[b] = fold_key_byte(static_cast<uint8_t>(b));
  }
  return table;
}

// fold_key_byte for every byte value: one load per byte on the hot path.
inline constexpr std::array<uint8_t, 256> kFold = make_fold_table();

// True when one of the eight bytes of `word` is 0.
constexpr bool has_zero_byte(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  return ((word - kOnes) & ~word & kHighs) != 0;
}

}  // namespace detail

// Compares two keys: negative, 0 or positive as `a` sorts before, with or
// after `b`. A key ends at the end of its span or at its first 0 byte,
// whichever comes first, exactly as a NUL-terminated key would.
inline int compare_keys(std::span<const uint8_t> a,
                        std::span<const uint8_t> b) {
  const std::size_t both = std::min(a.size(), b.size());
  std::size_t i = 0;
  // Eight bytes at a time while they are the same bytes and none ends a key:
  // folding cannot tell such bytes apart.
  for (; i + 8 <= both; i += 8) {
    uint64_t x = 0;
    uint64_t y = 0;
    std::memcpy(&x, a.data() + i, sizeof x);
    std::memcpy(&y, b.data() + i, sizeof y);
    if (x != y || detail::has_zero_byte(x)) break;
  }
  for (; i < both; ++i) {
    const uint8_t x = detail::kFold[a[i]];
    const uint8_t y = detail::kFold[b[i]];
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  // One key's span ends here: it reads as 0 from now on, so the other's
  // next byte decides.
  const uint8_t x = i < a.size() ? detail::kFold[a[i]] : 0;
  const uint8_t y = i < b.size() ? detail::kFold[b[i]] : 0;
  if (x != y) return x < y ? -1 : 1;
  return 0;
}

// The same order over text.
inline int compare_keys(std::string_view a, std::string_view b) {
  return compare_keys(
      std::span(reinterpret_cast<const uint8_t*>(a.data()), a.size()),
      std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
}

// The key as the order sees it: up to its first 0 byte, A to Z as a to z.
// Two keys compare equal exactly when their folded keys are the same bytes,
// so a folded key serves as the index of a map kept in key order.
inline std::string folded_key(std::span<const uint8_t> key) {
  std::string out;
  out.reserve(key.size());
  for (const uint8_t b : key) {
    if (b == 0) break;
    out.push_back(static_cast<char>(detail::kFold[b]));
  }
  return out;
}

// True when `a` and `b` are the same text with A to Z taken as a to z, byte
// for byte over their whole length (0 bytes included): the rule for names
// that are not keys, such as note names and the toolkit's folded finds.
inline bool same_folded(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return fold_key_char(x) == fold_key_char(y);
         });
}

}  // namespace recmgr::format

#endif  // ORDX_RECMGR_FORMAT_KEY_ORDER_H
