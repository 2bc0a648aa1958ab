// recmgr/engine/entry_order.cc - an entry against a key sought. Part of the
// page engine.
#include "recmgr/engine/entry_order.h"

namespace recmgr::engine {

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
