// recmgr/engine/key_order.cc - key comparison. Part of the page engine.
#include "recmgr/engine/key_order.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace recmgr::engine {

namespace {

constexpr std::array<uint8_t, 256> make_fold_table() {
  std::array<uint8_t, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b) {
    table[b] = fold_key_byte(static_cast<uint8_t>(b));
  }
  return table;
}

// fold_key_byte for every byte value.
constexpr std::array<uint8_t, 256> kFold = make_fold_table();

// True when one of the eight bytes of `word` is 0.
constexpr bool has_zero_byte(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  return ((word - kOnes) & ~word & kHighs) != 0;
}

}  // namespace

int compare_keys(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  const std::size_t both = std::min(a.size(), b.size());
  std::size_t i = 0;
  // Eight bytes at a time while they are the same bytes and none ends a key:
  // folding cannot tell such bytes apart.
  for (; i + 8 <= both; i += 8) {
    uint64_t x = 0;
    uint64_t y = 0;
    std::memcpy(&x, a.data() + i, sizeof x);
    std::memcpy(&y, b.data() + i, sizeof y);
    if (x != y || has_zero_byte(x)) break;
  }
  for (; i < both; ++i) {
    const uint8_t x = kFold[a[i]];
    const uint8_t y = kFold[b[i]];
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  // One key's span ends here: it reads as 0 from now on, so the other's
  // next byte decides.
  const uint8_t x = i < a.size() ? kFold[a[i]] : 0;
  const uint8_t y = i < b.size() ? kFold[b[i]] : 0;
  if (x != y) return x < y ? -1 : 1;
  return 0;
}

int compare_entry(const EntryView& entry, std::span<const uint8_t> key,
                  EntryOrder order) {
  const int c = compare_keys(entry.key, key);
  if (c == 0 && order == EntryOrder::kStartOfRecord &&
      !starts_record(entry.fragment)) {
    return 1;
  }
  return c;
}

}  // namespace recmgr::engine
