// recmgr/engine/key_rules.h - which keys the engine's writers accept: 1 to
// 255 bytes, no 0 byte, and no longer than the dataset allows. Part of the
// page engine.
#ifndef ORDX_RECMGR_ENGINE_KEY_RULES_H
#define ORDX_RECMGR_ENGINE_KEY_RULES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/format/first_key_format.h"
#include "recmgr/format/page_format.h"

namespace recmgr::engine {

// The longest key a record may be stored under: one that its page's
// first-key slot records whole (keySlotSize - 3 bytes), so that a first key
// is never cut and a search never chooses a page by a cut key.
inline std::size_t longest_stored_key(const ControlBlock& cb) {
  return std::min(format::kMaxKeyLength,
                  format::slot_key_capacity(key_slot_size(cb)));
}

// The longest key a delete looks for: keySlotSize bytes (older datasets may
// hold keys up to that length).
inline std::size_t longest_deleted_key(const ControlBlock& cb) {
  return std::min<std::size_t>(format::kMaxKeyLength, key_slot_size(cb));
}

// 0 for a key of 1 to `longest` bytes without a 0 byte, else 6.
inline int check_key(std::span<const uint8_t> key, std::size_t longest) {
  if (key.size() < format::kMinKeyLength || key.size() > longest) {
    return kOrdInvalidKey;
  }
  if (std::find(key.begin(), key.end(), uint8_t{0}) != key.end()) {
    return kOrdInvalidKey;
  }
  return 0;
}

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_KEY_RULES_H
