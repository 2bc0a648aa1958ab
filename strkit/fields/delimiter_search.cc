// strkit/fields/delimiter_search.cc - the delimiter scan shared by every DS_
// export.
#include "strkit/fields/delimiter_search.h"

#include <algorithm>
#include <cstring>

#include "strkit/common/byte_rules.h"
#include "strkit/common/byte_scan.h"

namespace strkit::fields {
namespace {

using common::fold_ascii;

// The places of one byte value in a text, found by memchr as a search needs
// them: a place found from an earlier start stays the answer until the
// search passes it, so no byte is scanned twice.
class ByteCursor {
 public:
  ByteCursor(std::string_view text, unsigned char byte)
      : text_(text), byte_(byte) {}

  // The first place at `from` or later holding the byte, kNone when none.
  std::size_t next(std::size_t from) {
    if (!scanned_ || (at_ != kNone && at_ < from)) {
      scanned_ = true;
      const void* hit =
          from < text_.size()
              ? std::memchr(text_.data() + from, byte_, text_.size() - from)
              : nullptr;
      at_ = hit == nullptr ? kNone
                           : static_cast<std::size_t>(
                                 static_cast<const char*>(hit) - text_.data());
    }
    return at_;
  }

 private:
  std::string_view text_;
  unsigned char byte_;
  bool scanned_ = false;
  std::size_t at_ = kNone;
};

// The places of the bytes that fold to `key`: the key itself and, for a
// letter, its upper case.
class FoldedByteCursor {
 public:
  FoldedByteCursor(std::string_view text, unsigned char key)
      : lower_(text, key),
        upper_(text, common::upper_ascii(key)),
        has_case_(common::upper_ascii(key) != key) {}

  std::size_t next(std::size_t from) {
    const std::size_t lower = lower_.next(from);
    return has_case_ ? std::min(lower, upper_.next(from)) : lower;
  }

 private:
  ByteCursor lower_;
  ByteCursor upper_;
  bool has_case_;
};

}  // namespace

DelimiterFinder::DelimiterFinder(std::string_view sequence, bool exact)
    : sequence_(sequence), exact_(exact) {
  if (exact_) return;
  border_.assign(sequence_.size(), 0);
  uint32_t k = 0;
  for (std::size_t i = 1; i < sequence_.size(); ++i) {
    const unsigned char c = folded(i);
    while (k > 0 && folded(k) != c) k = border_[k - 1];
    if (folded(k) == c) ++k;
    border_[i] = k;
  }
}

unsigned char DelimiterFinder::folded(std::size_t i) const {
  return fold_ascii(static_cast<unsigned char>(sequence_[i]));
}

std::size_t DelimiterFinder::find(std::string_view text,
                                  std::size_t from) const {
  if (from >= text.size()) return kNone;
  if (sequence_.empty()) return from;
  return exact_ ? find_exact(text, from) : find_folded(text, from);
}

std::size_t DelimiterFinder::find_exact(std::string_view text,
                                        std::size_t from) const {
  const char* rest = text.data() + from;
  const std::size_t left = text.size() - from;
  const void* hit =
      sequence_.size() == 1
          ? std::memchr(rest, sequence_[0], left)
          : memmem(rest, left, sequence_.data(), sequence_.size());
  return hit == nullptr ? kNone
                        : static_cast<std::size_t>(
                              static_cast<const char*>(hit) - text.data());
}

std::size_t DelimiterFinder::find_folded(std::string_view text,
                                         std::size_t from) const {
  const std::size_t m = sequence_.size();
  FoldedByteCursor first(text, folded(0));
  std::size_t q = 0;  // bytes of the sequence matched so far
  for (std::size_t i = from; i < text.size(); ++i) {
    if (q == 0) {  // nothing pending: jump to the next possible start
      i = first.next(i);
      if (i == kNone) return kNone;
      q = 1;
    } else {
      const unsigned char c = fold_ascii(static_cast<unsigned char>(text[i]));
      while (q > 0 && folded(q) != c) q = border_[q - 1];
      if (folded(q) == c) ++q;
    }
    if (q == m) return i + 1 - m;
  }
  return kNone;
}

std::size_t nth_occurrence(std::string_view text, const DelimiterFinder& finder,
                           long n, long* found) {
  long seen = 0;
  std::size_t at = kNone;
  if (finder.is_one_exact_byte() && n >= 1) {
    std::size_t counted = 0;
    at = common::find_nth_byte(text, finder.first_byte(),
                               static_cast<std::size_t>(n), counted);
    seen = static_cast<long>(counted);
  } else if (finder.length() > 0) {
    std::size_t from = 0;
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
  if (finder.is_one_exact_byte()) {
    return static_cast<long>(common::count_byte(text, finder.first_byte()));
  }
  long seen = 0;
  // Every occurrence is at least one byte long, so n = size + 1 is never
  // reached and the walk counts them all.
  (void)nth_occurrence(text, finder, static_cast<long>(text.size()) + 1, &seen);
  return seen;
}

std::size_t find_delimiter(std::string_view text, std::string_view delimiter,
                           long n, bool exact) {
  return nth_occurrence(text, DelimiterFinder(delimiter, exact), n);
}

}  // namespace strkit::fields
