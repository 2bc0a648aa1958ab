// tools/support/key_order.h - the order in which the record manager keeps keys,
// which `ordx list` holds the keys it is given to. Part of the
// command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_KEY_ORDER_H
#define ORDX_TOOLS_SUPPORT_KEY_ORDER_H

#include <string>
#include <string_view>

#include "recmgr/format/key_order.h"

namespace tools {

// The dataset's own key order (A-Z as a-z, unsigned bytes, a key ending
// at its first 0 byte, a prefix first).
using recmgr::format::compare_keys;

// The least key that sorts after every key starting with `prefix` in that
// order, no longer than `prefix`; empty when there is none (the prefix is
// all FFh bytes).
std::string key_after_prefix(std::string_view prefix);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_KEY_ORDER_H
