// strkit/fields/delimiter_search.h - finding a delimiter (or a value) in a
// text: whole-sequence matches, from left to right, never overlapping.
#ifndef ORDX_STRKIT_FIELDS_DELIMITER_SEARCH_H
#define ORDX_STRKIT_FIELDS_DELIMITER_SEARCH_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace strkit::fields {

// "No occurrence".
inline constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Finds one byte sequence in texts. A match needs every byte of the sequence
// to equal the text byte at the same offset, the whole sequence inside the
// text; `exact` false folds A-Z to a-z on both sides first (bytes from 0x80
// up compare as they are). Exact searches are memchr (one byte) and memmem;
// a folded search jumps with memchr to the next byte that folds to the
// sequence's first (either case of a letter) and confirms from there through
// a border table, so it never reads a text byte twice.
// REQUIRES: `sequence` outlives the finder.
class DelimiterFinder {
 public:
  DelimiterFinder(std::string_view sequence, bool exact);

  // The start of the first match that begins at `from` or later, kNone when
  // there is none. An empty sequence matches at `from` when a byte is there.
  std::size_t find(std::string_view text, std::size_t from) const;

  std::size_t length() const { return sequence_.size(); }

  // True when the sequence is one byte matched exactly: its occurrences can
  // then be counted and placed by the byte scans (strkit/common/byte_scan.h).
  bool is_one_exact_byte() const { return exact_ && sequence_.size() == 1; }
  unsigned char first_byte() const {
    return static_cast<unsigned char>(sequence_[0]);
  }

 private:
  std::size_t find_exact(std::string_view text, std::size_t from) const;
  std::size_t find_folded(std::string_view text, std::size_t from) const;
  unsigned char folded(std::size_t i) const;

  std::string_view sequence_;
  bool exact_;
  // Folded searches only. border_[i]: length of the longest proper prefix of
  // sequence_[0..i] that is also its suffix.
  std::vector<uint32_t> border_;
};

// Where the `n`-th (from 1) non-overlapping occurrence of the finder's
// sequence begins: after a match the search resumes at the first byte after
// it. kNone when there are fewer than n, when n < 1, or when the sequence is
// empty. `*found` (when not null) receives how many occurrences were seen,
// at most n.
std::size_t nth_occurrence(std::string_view text, const DelimiterFinder& finder,
                           long n, long* found = nullptr);

// The number of non-overlapping occurrences; 0 for an empty sequence.
long count_occurrences(std::string_view text, const DelimiterFinder& finder);

// The start of the `n`-th occurrence of `delimiter` in `text`, kNone when
// there is none (the find_delimiter rule of the delimited fields).
std::size_t find_delimiter(std::string_view text, std::string_view delimiter,
                           long n, bool exact);

}  // namespace strkit::fields

#endif  // ORDX_STRKIT_FIELDS_DELIMITER_SEARCH_H
