// tools/key_order.h - the order in which the record manager keeps keys,
// which `ordx list` holds the keys it is given to. Part of the
// command-line tool.
#ifndef ORDX_TOOLS_KEY_ORDER_H
#define ORDX_TOOLS_KEY_ORDER_H

#include <string>
#include <string_view>

namespace tools {

// Compares `a` with `b` without regard to letter case: A-Z count as a-z,
// every other byte as its unsigned value, and a key that is a prefix of
// the other comes first. Negative, 0 or positive.
int compare_keys(std::string_view a, std::string_view b);

// The least key that sorts after every key starting with `prefix` in that
// order, no longer than `prefix`; empty when there is none (the prefix is
// all FFh bytes).
std::string key_after_prefix(std::string_view prefix);

}  // namespace tools

#endif  // ORDX_TOOLS_KEY_ORDER_H
