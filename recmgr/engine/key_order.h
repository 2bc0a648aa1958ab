// recmgr/engine/key_order.h - the order of keys: bytes compared unsigned with
// the letters A to Z folded to a to z, a shorter key first. Part of the page
// engine; every search and every page check compares through it.
#ifndef ORDX_RECMGR_ENGINE_KEY_ORDER_H
#define ORDX_RECMGR_ENGINE_KEY_ORDER_H

#include <cstdint>
#include <span>

#include "recmgr/engine/page.h"

namespace recmgr::engine {

// The byte as keys compare it: 0x41..0x5A become 0x61..0x7A, every other
// byte stays (0x80 and up are not folded).
constexpr uint8_t fold_key_byte(uint8_t b) {
  return (b >= 0x41 && b <= 0x5A) ? static_cast<uint8_t>(b + 0x20) : b;
}

// Compares two keys: negative, 0 or positive as `a` sorts before, with or
// after `b`. A key ends at the end of its span or at its first 0 byte,
// whichever comes first, exactly as a NUL-terminated key would.
int compare_keys(std::span<const uint8_t> a, std::span<const uint8_t> b);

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

#endif  // ORDX_RECMGR_ENGINE_KEY_ORDER_H
