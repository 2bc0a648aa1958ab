// find_delimiter and the delimiter finder: exact and case-folded matches,
// non-overlapping occurrences, occurrence numbers out of range, zero bytes,
// texts of 64 KiB, and the finder against a plain search over random texts.
#include "strkit/fields/delimiter_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace strkit::fields {
namespace {

struct Case {
  std::string text;
  std::string delimiter;
  long n;
  bool exact;
  size_t expected;
  const char* note;
};

TEST(FindDelimiter, FindsTheNthNonOverlappingOccurrence) {
  using namespace std::string_literals;
  // Matches never overlap, because each search resumes just past the previous match. For example,
  // "aaaaa" with "aa" has its first match at 0 and resumes at 2, so the second is at 2, not 1.
  // With "abcabcabd" and "abcabd", the attempt at 0 fails on its sixth byte, and the match at 3
  // must still be found.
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
      {",a,b,", ",", 1, true, 0, "at the start"},
      {",a,b,", ",", 3, true, 4, "at the end"},
      {"::a::", "::", 2, true, 3, "longer, at the end"},
      {"a,,,,b", ",", 4, true, 4, "repeated"},
      {"abcab", "abc", 2, true, kNone, "a partial match at the end"},
      {"ab", "ab", 1, true, 0, "the whole text"},
      {"a\0b\0"s, "\0"s, 2, true, 3, "zero bytes"},
      {"\0\0\0\0\0"s, "\0\0"s, 2, true, 2, "zero pairs"},
      {"a\0B\0b"s, "\0b"s, 1, false, 1, "zero then a letter, folded"},
      {"xA\xc9Y\xc9y", "\xc9Y", 1, false, 2, "high byte then a letter"},
      {"x\xe9"
       "A\xc9"
       "a",
       "\xc9"
       "A",
       1, false, 3, "high bytes never fold"},
      {"x\xc9"
       "A",
       "\xe9"
       "a",
       1, false, kNone, "0xC9 is not 0xE9"},
      {"Q[q{", "{", 1, false, 3, "[ and { are not a case pair"},
      {"Q[q{", "[", 1, false, 1, "[ matches only itself"},
      {"..Ab.aB", "AB", 2, false, 5, "folded, first byte either case"},
  };
  // Each row passes text, delimiter, n and exact to find_delimiter. It expects the zero-based
  // offset of the nth match, or kNone when n is below 1 or past the count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(c.expected, find_delimiter(c.text, c.delimiter, c.n, c.exact));
  }
}

// Searches the one-byte delimiter c in the two-byte text "x" followed by b, for all 65,536 pairs
// of byte values.
TEST(FindDelimiter, FoldsOnlyAsciiLettersForEveryBytePair) {
  // Only A-Z map to a-z. Bytes above 0x7F and neighbours such as '[', '{', '@' and '`' map to
  // themselves.
  auto fold = [](unsigned b) { return b >= 'A' && b <= 'Z' ? b + 32 : b; };
  for (unsigned b = 0; b < 256; ++b) {
    const std::string text = "x" + std::string(1, static_cast<char>(b));
    for (unsigned c = 0; c < 256; ++c) {
      const std::string d(1, static_cast<char>(c));
      // When c is 'x', the leading byte matches first, so the offset is 0. Otherwise a match at 1
      // needs b equal to c. For b 'Q' and c 'q', the exact search gives kNone and the folded one
      // gives 1.
      const size_t exact = c == 'x' ? 0 : b == c ? 1 : kNone;
      const size_t folded = c == 'x' || c == 'X' ? 0
                            : fold(b) == fold(c) ? 1
                                                 : kNone;
      // ASSERT stops at the first wrong pair, so one broken fold yields one message that names b
      // and c.
      ASSERT_EQ(exact, find_delimiter(text, d, 1, true)) << b << " " << c;
      ASSERT_EQ(folded, find_delimiter(text, d, 1, false)) << b << " " << c;
    }
  }
}

// An empty finder matches at any start inside the text and gives kNone at or past its end.
// Counting still finds no occurrences.
TEST(DelimiterFinder, EmptySequenceMatchesWhereABytesIs) {
  const DelimiterFinder empty("", true);
  EXPECT_EQ(0u, empty.find("ab", 0));
  EXPECT_EQ(1u, empty.find("ab", 1));
  EXPECT_EQ(kNone, empty.find("ab", 2));
  EXPECT_EQ(kNone, empty.find("", 0));
  // Starting at -1 shows that nth_occurrence writes the count even when it returns kNone.
  long found = -1;
  EXPECT_EQ(kNone, nth_occurrence("ab", empty, 1, &found));
  EXPECT_EQ(0, found);
  EXPECT_EQ(0, count_occurrences("ab", empty));
}

// The commas in "a,b,,c" are at 1, 3 and 4. Asking for the fifth gives kNone but reports the 3
// seen, and asking for the second gives 3 and reports 2.
TEST(DelimiterFinder, CountsAndReportsHowManyWereSeen) {
  const DelimiterFinder comma(",", true);
  EXPECT_EQ(3, count_occurrences("a,b,,c", comma));
  long found = 0;
  EXPECT_EQ(kNone, nth_occurrence("a,b,,c", comma, 5, &found));
  EXPECT_EQ(3, found);
  EXPECT_EQ(3u, nth_occurrence("a,b,,c", comma, 2, &found));
  EXPECT_EQ(2, found);
}

TEST(DelimiterFinder, FindsAtTheEndOfTextsOf64KiB) {
  for (const bool exact : {true, false}) {
    SCOPED_TRACE(exact);
    std::string text(65535, 'a');
    // The last three of the 65,535 bytes become "xYz", starting at 65,532.
    text.replace(65535 - 3, 3, "xYz");
    EXPECT_EQ(65532u, find_delimiter(text, "x", 1, exact));
    // The folded search uses a spelling whose cases differ from the text's, so only folding can
    // find it.
    EXPECT_EQ(65532u, find_delimiter(text, exact ? "xYz" : "XyZ", 1, exact));
    EXPECT_EQ(kNone, find_delimiter(text, "xYz!", 1, exact));
    EXPECT_EQ(0u, find_delimiter(text, "aa", 1, exact));
    // Non-overlapping "aa" pairs start at even offsets in the 65,532-byte run of 'a'. The last
    // pair starts at 65,530 and is the 32,766th, so a 32,767th does not exist.
    EXPECT_EQ(65530u, find_delimiter(text, "aa", 32766, exact));
    EXPECT_EQ(kNone, find_delimiter(text, "aa", 32767, exact));
    EXPECT_EQ(kNone, find_delimiter(text, std::string(65536, 'a'), 1, exact));
  }
}

TEST(DelimiterFinder, CountsEveryByteOfA64KiBTextOfDelimiters) {
  // The explicit length 1 is needed, since "\0" alone converts to an empty view.
  const DelimiterFinder zero(std::string_view("\0", 1), true);
  const std::string zeros(65535, '\0');
  EXPECT_EQ(65535, count_occurrences(zeros, zero));
  long found = 0;
  // Every zero byte is an occurrence, so the 65,535th is at 65,534. One more gives kNone with the
  // count still 65,535.
  EXPECT_EQ(65534u, nth_occurrence(zeros, zero, 65535, &found));
  EXPECT_EQ(65535, found);
  EXPECT_EQ(kNone, nth_occurrence(zeros, zero, 65536, &found));
  EXPECT_EQ(65535, found);
}

// The plain search the finder must agree with: try every start, compare
// every byte (A-Z folded to a-z unless exact).
size_t PlainFind(const std::string& text, const std::string& sequence,
                 bool exact, size_t from) {
  // Compares unsigned byte values and lowers only A-Z, and only when not exact.
  auto key = [exact](char c) {
    const auto b = static_cast<unsigned char>(c);
    return !exact && b >= 'A' && b <= 'Z' ? b + 32 : b;
  };
  // Applies before the empty-sequence case, so an empty sequence gives kNone at or past the end,
  // as the empty finder does.
  if (from >= text.size()) return kNone;
  if (sequence.empty()) return from;
  // Stops at the last start where the whole sequence still fits.
  for (size_t at = from; at + sequence.size() <= text.size(); ++at) {
    size_t i = 0;
    while (i < sequence.size() && key(text[at + i]) == key(sequence[i])) ++i;
    if (i == sequence.size()) return at;
  }
  return kNone;
}

// A text of `length` bytes drawn from `alphabet`.
std::string RandomBytes(std::mt19937& rng, size_t length,
                        const std::string& alphabet) {
  // The alphabet must not be empty, or size() - 1 would wrap around.
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string text(length, ' ');
  for (char& c : text) c = alphabet[pick(rng)];
  return text;
}

TEST(DelimiterFinder, AgreesWithAPlainSearchOverRandomTexts) {
  // Few byte values, so sequences recur, overlap and match partly; letters
  // in both cases, zero bytes and bytes above 0x7F.
  const std::string alphabets[] = {"ab",
                                   "aAbB",
                                   std::string("a\0,", 3),
                                   "\xc9\xe9\xe1"
                                   "aA,",
                                   "xX[{@`",
                                   std::string("\0\x80\xff zZ", 6)};
  // A fixed seed makes every round repeatable, and the trace names the seed and round of a
  // failure.
  constexpr uint32_t kSeed = 1357;
  std::mt19937 rng(kSeed);
  std::uniform_int_distribution<size_t> short_text(0, 90), long_text(0, 400);
  std::uniform_int_distribution<size_t> sequence_length(1, 6);
  for (int round = 0; round < 6000; ++round) {
    SCOPED_TRACE(testing::Message() << "seed " << kSeed << " round " << round);
    const std::string& alphabet = alphabets[round % std::size(alphabets)];
    // Every fourth round draws up to 400 bytes, and the other rounds draw up to 90.
    const size_t length = round % 4 == 0 ? long_text(rng) : short_text(rng);
    const std::string text = RandomBytes(rng, length, alphabet);
    const std::string sequence =
        RandomBytes(rng, sequence_length(rng), alphabet);
    // One round in three is case-folded.
    const bool exact = round % 3 != 0;
    const DelimiterFinder finder(sequence, exact);
    std::vector<size_t> occurrences;
    // Builds the reference list of non-overlapping occurrences by restarting one sequence length
    // past each match.
    for (size_t at = PlainFind(text, sequence, exact, 0); at != kNone;
         at = PlainFind(text, sequence, exact, at + sequence.size())) {
      occurrences.push_back(at);
    }
    // The step is 1 up to offset 7 and then grows with the offset (8, 10, 12, 14, 16, 19, ...), so
    // long texts are sampled rather than checked at every start.
    for (size_t from = 0; from <= text.size(); from += 1 + from / 8) {
      ASSERT_EQ(PlainFind(text, sequence, exact, from), finder.find(text, from))
          << "from " << from;
    }
    ASSERT_EQ(static_cast<long>(occurrences.size()),
              count_occurrences(text, finder));
    // Runs n one past the count, so the kNone result and the reported count are checked as well.
    for (long n = 1; n <= static_cast<long>(occurrences.size()) + 1; ++n) {
      long found = -1;
      const size_t at = nth_occurrence(text, finder, n, &found);
      const bool exists = n <= static_cast<long>(occurrences.size());
      ASSERT_EQ(exists ? occurrences[n - 1] : kNone, at) << "n " << n;
      ASSERT_EQ(exists ? n : static_cast<long>(occurrences.size()), found);
    }
  }
}

}  // namespace
}  // namespace strkit::fields
