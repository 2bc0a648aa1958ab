// tools/key_order.cc - the case-insensitive key order.
#include "tools/key_order.h"

#include <algorithm>

namespace tools {
namespace {

// Only A-Z are lowered. Every other byte, including those above 7Fh, keeps its unsigned value.
unsigned folded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
}

}  // namespace

int compare_keys(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned x = folded(a[i]);
    const unsigned y = folded(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The last byte is raised by one in the folded order. Trailing FFh bytes cannot be raised, so they
// are dropped and the byte before them is raised instead: "ab\xFF" gives "ac". Since 'A' folds to
// 'a', the step after '@' jumps to '[', and "z" becomes "{".
std::string key_after_prefix(std::string_view prefix) {
  std::string key(prefix);
  while (!key.empty()) {
    const unsigned last = folded(key.back());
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
