// find_delimiter and the delimiter finder: exact and case-folded matches,
// non-overlapping occurrences, occurrence numbers out of range.
#include "strkit/fields/delimiter_search.h"

#include <gtest/gtest.h>

#include <string>

namespace strkit::fields {
namespace {

struct Case {
  const char* text;
  const char* delimiter;
  long n;
  bool exact;
  size_t expected;
  const char* note;
};

TEST(FindDelimiter, FindsTheNthNonOverlappingOccurrence) {
  const Case cases[] = {
      {"a,b,,c", ",", 3, true, 4, "third comma"},
      {"a,b,,c", ",", 4, true, kNone, "only three"},
      {"a,b,,c", ",", 0, true, kNone, "n below 1"},
      {"a,b,,c", ",", -2, true, kNone, "negative n"},
      {"a,,,b", ",,", 1, true, 1, "first pair"},
      {"a,,,b", ",,", 2, true, kNone, "pairs never overlap"},
      {"aaaaa", "aa", 2, true, 2, "resumes after the match"},
      {"xAnDyandz", "and", 1, true, 5, "exact skips other cases"},
      {"xAnDyandz", "and", 1, false, 1, "folded"},
      {"xAnDyandz", "AND", 2, false, 5, "folded, second"},
      {"\xc9\xe9", "\xe9", 1, false, 1, "high bytes never fold"},
      {"ab", "abc", 1, true, kNone, "longer than the text"},
      {"", ",", 1, true, kNone, "empty text"},
      {"abc", "", 1, true, kNone, "empty delimiter"},
      {"abcabcabd", "abcabd", 1, true, 3, "partial match restarts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(c.expected, find_delimiter(c.text, c.delimiter, c.n, c.exact));
  }
}

TEST(FindDelimiter, FoldsOnlyAsciiLettersForEveryBytePair) {
  auto fold = [](unsigned b) { return b >= 'A' && b <= 'Z' ? b + 32 : b; };
  for (unsigned b = 0; b < 256; ++b) {
    const std::string text = "x" + std::string(1, static_cast<char>(b));
    for (unsigned c = 0; c < 256; ++c) {
      const std::string d(1, static_cast<char>(c));
      const size_t exact = c == 'x' ? 0 : b == c ? 1 : kNone;
      const size_t folded = c == 'x' || c == 'X' ? 0
                            : fold(b) == fold(c) ? 1
                                                 : kNone;
      ASSERT_EQ(exact, find_delimiter(text, d, 1, true)) << b << " " << c;
      ASSERT_EQ(folded, find_delimiter(text, d, 1, false)) << b << " " << c;
    }
  }
}

TEST(DelimiterFinder, EmptySequenceMatchesWhereABytesIs) {
  const DelimiterFinder empty("", true);
  EXPECT_EQ(0u, empty.find("ab", 0));
  EXPECT_EQ(1u, empty.find("ab", 1));
  EXPECT_EQ(kNone, empty.find("ab", 2));
  EXPECT_EQ(kNone, empty.find("", 0));
  long found = -1;
  EXPECT_EQ(kNone, nth_occurrence("ab", empty, 1, &found));
  EXPECT_EQ(0, found);
  EXPECT_EQ(0, count_occurrences("ab", empty));
}

TEST(DelimiterFinder, CountsAndReportsHowManyWereSeen) {
  const DelimiterFinder comma(",", true);
  EXPECT_EQ(3, count_occurrences("a,b,,c", comma));
  long found = 0;
  EXPECT_EQ(kNone, nth_occurrence("a,b,,c", comma, 5, &found));
  EXPECT_EQ(3, found);
  EXPECT_EQ(3u, nth_occurrence("a,b,,c", comma, 2, &found));
  EXPECT_EQ(2, found);
}

}  // namespace
}  // namespace strkit::fields
