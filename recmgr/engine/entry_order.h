// recmgr/engine/entry_order.h - an entry on a page against a key sought, in
// the key order of recmgr/format/key_order.h. Part of the page engine; every
// search and every page check compares through it.
#ifndef ORDX_RECMGR_ENGINE_ENTRY_ORDER_H
#define ORDX_RECMGR_ENGINE_ENTRY_ORDER_H

#include <cstdint>
#include <span>

#include "recmgr/engine/page.h"
#include "recmgr/format/key_order.h"

namespace recmgr::engine {

using format::compare_keys;
using format::fold_key_byte;

// The two ways an entry is compared with a key sought.
enum class EntryOrder {
  kPlain,          // the key order alone
  kStartOfRecord,  // an equal entry that does not start its record is
                   // greater, so a search stops only on a first fragment
};

// Compares the entry's key with `key`: negative, 0 or positive as the entry
// sorts before, with or after it.
int compare_entry(const EntryView& entry, std::span<const uint8_t> key,
                  EntryOrder order);

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_ENTRY_ORDER_H
