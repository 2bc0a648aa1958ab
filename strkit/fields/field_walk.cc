// strkit/fields/field_walk.cc - the field walk and the 16-bit field results.
#include "strkit/fields/field_walk.h"

namespace strkit::fields {

FieldWalk::FieldWalk(std::string_view text, const DelimiterFinder& finder)
    : text_(text), finder_(finder), delimiter_(finder.find(text, 0)) {}

bool FieldWalk::next() {
  if (delimiter_ == kNone) return false;
  // The next field starts just past the delimiter's bytes: in "a,,b" with "," field 2 starts at 2,
  // where the next comma is, so it is empty.
  begin_ = delimiter_ + finder_.length();
  delimiter_ = finder_.find(text_, begin_);
  ++number_;
  return true;
}

int16_t field_result(long k) {
  constexpr long kLargest = 32767;
  // Both 32768 and -32768 give 0.
  if (k > kLargest || k < -kLargest) return 0;
  return static_cast<int16_t>(k);
}

}  // namespace strkit::fields
