// strkit/fields/delimiter_search.cc - the delimiter scan shared by every DS_
// export.
#include "strkit/fields/delimiter_search.h"

#include "strkit/common/byte_rules.h"

namespace strkit::fields {

DelimiterFinder::DelimiterFinder(std::string_view sequence, bool exact)
    : sequence_(sequence), exact_(exact), border_(sequence.size(), 0) {
  uint32_t k = 0;
  for (size_t i = 1; i < sequence_.size(); ++i) {
    const unsigned char c = key(sequence_[i]);
    while (k > 0 && key(sequence_[k]) != c) k = border_[k - 1];
    if (key(sequence_[k]) == c) ++k;
    border_[i] = k;
  }
}

unsigned char DelimiterFinder::key(char c) const {
  const auto b = static_cast<unsigned char>(c);
  return exact_ ? b : common::fold_ascii(b);
}

size_t DelimiterFinder::find(std::string_view text, size_t from) const {
  if (from >= text.size()) return kNone;
  const size_t m = sequence_.size();
  if (m == 0) return from;
  size_t q = 0;  // bytes of the sequence matched so far
  for (size_t i = from; i < text.size(); ++i) {
    const unsigned char c = key(text[i]);
    while (q > 0 && key(sequence_[q]) != c) q = border_[q - 1];
    if (key(sequence_[q]) == c) ++q;
    if (q == m) return i + 1 - m;
  }
  return kNone;
}

size_t nth_occurrence(std::string_view text, const DelimiterFinder& finder,
                      long n, long* found) {
  long seen = 0;
  size_t at = kNone;
  if (finder.length() > 0) {
    size_t from = 0;
    while (seen < n) {
      at = finder.find(text, from);
      if (at == kNone) break;
      ++seen;
      from = at + finder.length();
    }
  }
  if (found != nullptr) *found = seen;
  return n >= 1 && seen == n ? at : kNone;
}

long count_occurrences(std::string_view text, const DelimiterFinder& finder) {
  long seen = 0;
  // Every occurrence is at least one byte long, so n = size + 1 is never
  // reached and the walk counts them all.
  (void)nth_occurrence(text, finder, static_cast<long>(text.size()) + 1, &seen);
  return seen;
}

size_t find_delimiter(std::string_view text, std::string_view delimiter, long n,
                      bool exact) {
  return nth_occurrence(text, DelimiterFinder(delimiter, exact), n);
}

}  // namespace strkit::fields
