// recmgr/engine/key_order.cc - key comparison. Part of the page engine.
#include "recmgr/engine/key_order.h"

#include <cstddef>

namespace recmgr::engine {

int compare_keys(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  for (std::size_t i = 0;; ++i) {
    const uint8_t x = fold_key_byte(i < a.size() ? a[i] : 0);
    const uint8_t y = fold_key_byte(i < b.size() ? b[i] : 0);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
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
