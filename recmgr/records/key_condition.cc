// recmgr/records/key_condition.cc - conditions on the key found. Part of
// the record operations layer.
#include "recmgr/records/key_condition.h"

#include <cstdint>

#include "recmgr/engine/entry_order.h"

namespace recmgr::records {

namespace {

// Views the same chars as unsigned bytes without copying, because compare_keys takes byte spans.
std::span<const uint8_t> as_bytes(std::span<const char> text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

bool condition_holds(Condition condition, std::span<const char> found,
                     std::span<const char> given) {
  // The order is computed once and shared by every ordering case; the prefix case makes its own
  // comparison of just the first given.size() bytes of found. For example, found "ABCD" and given
  // "AB" pass, since 4 >= 2 and the first two bytes match.
  const int order = engine::compare_keys(as_bytes(found), as_bytes(given));
  switch (condition) {
    case Condition::kAny:
      return true;
    case Condition::kEqual:
      return order == 0;
    case Condition::kPrefix:
      return found.size() >= given.size() &&
             engine::compare_keys(as_bytes(found.first(given.size())),
                                  as_bytes(given)) == 0;
    case Condition::kNotEqual:
      return order != 0;
    case Condition::kLess:
      return order < 0;
    case Condition::kGreater:
      return order > 0;
    case Condition::kLessEqual:
      return order <= 0;
    case Condition::kGreaterEqual:
      return order >= 0;
  }
  // Reached only for a Condition value outside the listed enumerators.
  return false;
}

}  // namespace recmgr::records
