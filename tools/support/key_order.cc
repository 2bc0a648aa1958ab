// tools/support/key_order.cc - the case-insensitive key order.
#include "tools/support/key_order.h"

#include <cstdint>

namespace tools {

std::string key_after_prefix(std::string_view prefix) {
  std::string key(prefix);
  while (!key.empty()) {
    const unsigned last =
        recmgr::format::fold_key_byte(static_cast<uint8_t>(key.back()));
    if (last < 0xFF) {
      // A-Z sort as a-z: the byte after '@' in this order is '['.
      const unsigned next = last + 1 == 'A' ? '[' : last + 1;
      key.back() = static_cast<char>(next);
      return key;
    }
    key.pop_back();
  }
  return key;
}

}  // namespace tools
