// The text utilities (US_): their result tables, empty and missing
// arguments, the byte-wise rules over all 256 values, host string failures
// and texts at a host string's length limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "include/lexorn.h"
#include "tests/strkit/text/string_fixture.h"

namespace {

using namespace std::string_literals;

using UtilitiesTest = StringFixture;

// Holds one input text, the expected result and a note for SCOPED_TRACE. It is shared by the
// one-argument tables.
struct OneTextCase {
  std::string text;
  std::string expected;
  const char* note;
};

// Only 0x20 is a blank. Leading and trailing runs go, and each inner run becomes one space, so "
// a   b " gives "a b". Tabs, CR, LF, NUL and 0xA0 stay where they are.
TEST_F(UtilitiesTest, TrimKeepsOneSpaceOfEachInnerRunAndDropsTheEnds) {
  const OneTextCase cases[] = {
      {"  a   b ", "a b", "runs and ends"},
      {"     ", "", "spaces only"},
      {"", "", "empty"},
      {"a\t\tb", "a\t\tb", "tabs are not blanks"},
      {"\ta \t", "\ta \t", "tab ends stay"},
      {" a", "a", "leading"},
      {"a ", "a", "trailing"},
      {"a  b  c", "a b c", "two runs"},
      {"\r\n x \n", "\r\n x \n", "CR LF are not blanks"},
      {" \0  \0 "s, "\0 \0"s, "zero bytes are not blanks"},
      {"\0\0 \0"s, "\0\0 \0"s, "zero bytes at the ends stay"},
      {"\xa0 \xa0", "\xa0 \xa0", "0xA0 is not a blank"},
  };
  // Str registers each argument to be freed when the test ends, and Take frees each result, so the
  // leak check sees nothing left.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(c.expected, Take(US_TRIM(Str(c.text))));
  }
}

// The trim rule written another way: the words between spaces, joined by
// one space.
std::string JoinedWords(const std::string& text) {
  std::string joined;
  size_t at = 0;
  // Each pass finds the next word and adds it after one space. Example: "  ab c" first gives "ab",
  // then "ab c".
  while (at < text.size()) {
    const size_t word = text.find_first_not_of(' ', at);
    // Only spaces remain, so the trailing run adds nothing.
    if (word == std::string::npos) break;
    // find gives npos when the word runs to the end; min turns that into the text size.
    const size_t end = std::min(text.find(' ', word), text.size());
    if (!joined.empty()) joined += ' ';
    joined += text.substr(word, end - word);
    at = end;
  }
  return joined;
}

TEST_F(UtilitiesTest, TrimAgreesWithTheWordsJoinedByOneSpace) {
  // Runs of spaces and words of every length up to 150 bytes, so runs
  // begin and end at every place of a 64-byte block; a few texts of the
  // longest length.
  constexpr uint32_t kSeed = 8642;
  std::mt19937 rng(kSeed);
  std::uniform_int_distribution<int> run(0, 150), kind(0, 3);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(testing::Message() << "seed " << kSeed << " round " << round);
    // The first four rounds build texts near the 65,535-byte limit. The rest stay under about 600
    // bytes.
    const size_t limit = round < 4 ? 65535 : 600;
    std::string text;
    while (text.size() < limit) {
      const int k = kind(rng);
      const size_t n = static_cast<size_t>(k == 0 ? run(rng) : run(rng) % 4);
      // Kinds 1 and 3 append spaces. Kinds 0 and 2 append the round's filler byte, which is 'x',
      // NUL or 0xE9 in turn. Only kind 0 runs up to 150, and the others take 0 to 3 bytes.
      text.append(n, (k & 1) != 0 ? ' ' : "x\0\xe9"[round % 3]);
      if (k == 3) text += 'w';
    }
    // Cutting 0 to 2 bytes off the limit varies where the text ends. For the long rounds this
    // gives lengths of 65,533 to 65,535.
    text.resize(limit - static_cast<size_t>(run(rng)) % 3);
    ASSERT_EQ(JoinedWords(text), Take(US_TRIM(Str(text))));
  }
}

// Only space, '.', ',', ';', '/', tab, LF and CR start a new word. An apostrophe, a hyphen or a
// digit does not, so "2nd" stays as it is.
TEST_F(UtilitiesTest, ProperCapitalisesEachWordAndLowersTheRest) {
  const OneTextCase cases[] = {
      {"hELLO wORLD", "Hello World", "both cases"},
      {"o'neil mc-donald", "O'neil Mc-donald", "apostrophe, hyphen"},
      {"a.b/c;d,e", "A.B/C;D,E", "punctuation separators"},
      {"2nd", "2nd", "digit ends the word start"},
      {"ab\tcd\nef\rgh", "Ab\tCd\nEf\rGh", "tab, LF, CR separate"},
      {"\xe9t\xe9 \xc0x", "\xe9t\xe9 \xc0x", "high bytes have no case"},
      {"x  y", "X  Y", "double space"},
      {"MCDONALD", "Mcdonald", "upper word"},
      {"", "", "empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(c.expected, Take(US_PROPER(Str(c.text))));
  }
}

TEST_F(UtilitiesTest, ReverseGivesTheBytesLastToFirst) {
  const OneTextCase cases[] = {
      {"", "", "empty"},
      {"a", "a", "one byte"},
      {"abc", "cba", "three"},
      {"a\0\xff"s, "\xff\0a"s, "any byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(c.expected, Take(US_REVERSE(Str(c.text))));
  }
}

// Reverse and translate write their results several bytes at a time with a
// byte loop for the rest: every length from 0 to past three words, each
// byte distinct from its neighbours and moved by the export, so a byte left
// unwritten, written twice or taken from the wrong place shows.
TEST_F(UtilitiesTest, ReverseAndTranslateWriteEveryByteAtEveryShortLength) {
  // from maps each byte value b to b + 1 mod 256, so a correct translation shifts every byte by
  // one.
  std::string all, next;  // every byte value, and each one's successor
  for (int b = 0; b < 256; ++b) {
    all.push_back(static_cast<char>(b));
    next.push_back(static_cast<char>((b + 1) % 256));
  }
  const HSTR from = Str(all), to = Str(next);
  for (size_t length = 0; length <= 27; ++length) {
    SCOPED_TRACE(length);
    std::string text, shifted;
    for (size_t i = 0; i < length; ++i) {
      // Bytes 0x30 + 7i reach at most 0x30 + 7 × 26 = 0xE6, so they never wrap. Neighbours differ
      // by 7, and adding one never makes two bytes equal.
      text.push_back(static_cast<char>(0x30 + 7 * i));
      shifted.push_back(static_cast<char>(0x31 + 7 * i));
    }
    const HSTR h = Str(text);
    EXPECT_EQ(std::string(text.rbegin(), text.rend()), Take(US_REVERSE(h)));
    EXPECT_EQ(shifted, Take(US_TRANSLATE(h, from, to)));
  }
}

using Justify = HSTR (*)(HSTR, const int16_t*, HSTR);

struct JustifyCase {
  Justify justify;
  std::string text;
  int16_t width;
  std::string fill;
  std::string expected;
  const char* note;
};

// The absolute width is used. An empty fill means spaces, and only the first fill byte counts.
// Centring puts an odd surplus on the right: "abc" to width 6 leaves 3, split 1 left and 2 right.
// Cutting keeps the start for left and centre, and the end for right.
TEST_F(UtilitiesTest, JustifyPadsOrCutsToTheWidth) {
  const JustifyCase cases[] = {
      {US_LJUSTIFY, "abc", 5, "*", "abc**", "left pad"},
      {US_RJUSTIFY, "abc", -5, "", "  abc", "negative width, space fill"},
      {US_CJUSTIFY, "abc", 6, "-", "-abc--", "odd surplus to the right"},
      {US_CJUSTIFY, "abc", 7, "-", "--abc--", "even surplus"},
      {US_CJUSTIFY, "ab", -5, ".", ".ab..", "centre, negative width"},
      {US_LJUSTIFY, "abcdef", 3, "", "abc", "left cut"},
      {US_CJUSTIFY, "abcdef", 3, "", "abc", "centre cut"},
      {US_RJUSTIFY, "abcdef", 3, "", "def", "right cut keeps the end"},
      {US_LJUSTIFY, "abc", 3, "*", "abc", "exact width"},
      {US_RJUSTIFY, "abc", 3, "*", "abc", "exact width, right"},
      {US_RJUSTIFY, "abc", 5, "+-", "++abc", "first fill byte only"},
      {US_LJUSTIFY, "", 3, "xyz", "xxx", "empty text, left"},
      {US_RJUSTIFY, "", 2, "", "  ", "empty text, right"},
      {US_CJUSTIFY, "", 1, "-", "-", "empty text, centre"},
      {US_LJUSTIFY, "a", 3, "\0"s, "a\0\0"s, "NUL fill"},
      {US_LJUSTIFY, "abc", 0, "*", "", "zero width"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(c.expected, Take(c.justify(Str(c.text), &c.width, Str(c.fill))));
  }
}

// INT16_MIN gives a width of 32,768. Centring "x" leaves a surplus of 32,767, split 16,383 left
// and 16,384 right. A 0 text or fill reads as empty, so the fill is a space, or the text is empty
// and is padded with '#'.
TEST_F(UtilitiesTest, JustifyOfTheMostNegativeWidthGivesItsAbsoluteValue) {
  const int16_t width = INT16_MIN;
  const std::string centred =
      std::string(16383, ' ') + "x" + std::string(16384, ' ');
  EXPECT_EQ(centred, Take(US_CJUSTIFY(Str("x"), &width, 0)));
  EXPECT_EQ(std::string(32768, '#'), Take(US_LJUSTIFY(0, &width, Str("#"))));
}

struct SetCase {
  std::string text;
  std::string set;
  std::string expected;
  const char* note;
};

TEST_F(UtilitiesTest, StripOutDropsTheBytesOfTheSet) {
  const SetCase cases[] = {
      {"a-b-c", "-", "abc", "one byte"},
      {"abc", "", "abc", "empty set"},
      {"", "-", "", "empty text"},
      {"aAbB", "ab", "AB", "case matters"},
      {"---", "-", "", "all stripped"},
      {"a-b", "--", "ab", "repeated set byte"},
      {"a\0b"s, "\0"s, "ab", "NUL byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(c.expected, Take(US_STRIPOUT(Str(c.text), Str(c.set))));
  }
}

// Kept bytes come in the order of the text, not of the set: "a1b2c3" with "321" gives "123".
TEST_F(UtilitiesTest, LeaveOnlyKeepsTheBytesOfTheSetInTextOrder) {
  const SetCase cases[] = {
      {"a1b2c3", "321", "123", "text order"},
      {"abc", "", "", "empty set"},
      {"aAbB", "ab", "ab", "case matters"},
      {"abc", "cba", "abc", "all kept"},
      {"", "a", "", "empty text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(c.expected, Take(US_LEAVEONLY(Str(c.text), Str(c.set))));
  }
}

// A byte is mapped through its first place in the from set: with "abca" to "xyzw", 'a' becomes
// 'x', not 'w'. From and to sets of different lengths give the empty result.
TEST_F(UtilitiesTest, TranslateMapsThroughTheFirstOccurrenceInTheFromSet) {
  struct Case {
    std::string text, from, to, expected;
    const char* note;
  };
  const Case cases[] = {
      {"abcabc", "abca", "xyzw", "xyzxyz", "first occurrence wins"},
      {"abc", "ab", "x", "", "lengths differ"},
      {"abc", "", "", "abc", "both sets empty"},
      {"Hello", "lo", "01", "He001", "several bytes"},
      {"aA", "a", "b", "bA", "case matters"},
      {"abba", "ab", "ba", "baab", "swap"},
      {"", "a", "b", "", "empty text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(c.expected,
              Take(US_TRANSLATE(Str(c.text), Str(c.from), Str(c.to))));
  }
}

// An empty result is the 0 handle, not an empty string.
TEST_F(UtilitiesTest, EmptyResultsAreTheNullHandle) {
  const int16_t zero = 0;
  EXPECT_EQ(0u, US_TRIM(Str("   ")));
  EXPECT_EQ(0u, US_PROPER(Str("")));
  EXPECT_EQ(0u, US_REVERSE(0));
  EXPECT_EQ(0u, US_LJUSTIFY(Str("abc"), &zero, 0));
  EXPECT_EQ(0u, US_STRIPOUT(Str("aa"), Str("a")));
  EXPECT_EQ(0u, US_LEAVEONLY(Str("aa"), 0));
  EXPECT_EQ(0u, US_TRANSLATE(Str("ab"), Str("a"), 0));
}

TEST_F(UtilitiesTest, NullHandlesReadAsEmptyTexts) {
  const int16_t width = 4;
  EXPECT_EQ("", Take(US_TRIM(0)));
  // With 0 for both text and fill, the result is four spaces, padded out to the width.
  EXPECT_EQ("    ", Take(US_LJUSTIFY(0, &width, 0)));
  EXPECT_EQ("abc", Take(US_STRIPOUT(Str("abc"), 0)));
  EXPECT_EQ("", Take(US_LEAVEONLY(Str("abc"), 0)));
  EXPECT_EQ("abc", Take(US_TRANSLATE(Str("abc"), 0, 0)));
  EXPECT_EQ("", Take(US_TRANSLATE(0, Str("a"), Str("b"))));
}

TEST_F(UtilitiesTest, NullWidthGivesNothingAndMakesNoString) {
  const uint32_t live = OrdxLiveStrings();
  EXPECT_EQ(0u, US_LJUSTIFY(Str("abc"), nullptr, Str("*")));
  EXPECT_EQ(0u, US_RJUSTIFY(Str("abc"), nullptr, Str("*")));
  EXPECT_EQ(0u, US_CJUSTIFY(Str("abc"), nullptr, Str("*")));
  // Each of the three calls makes two argument strings and no result, so the count rises by 6.
  EXPECT_EQ(live + 6, OrdxLiveStrings());  // the six arguments only
}

// For each byte c, "c" + "aB" checks the word-start rule. Only a-z is raised, and the next 'a' is
// raised only if c is a separator, while 'B' is lowered. Example: ".aB" gives ".Ab" and "qaB"
// gives "Qab". "x" + c checks that inside a word only A-Z is lowered.
TEST_F(UtilitiesTest, ProperFollowsTheWordRulesForEveryByte) {
  const std::string separators(" .,;/\t\n\r");
  for (unsigned b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const char c = static_cast<char>(b);
    const bool separator = separators.find(c) != std::string::npos;
    // At a word start: only a-z changes. Then: a letter follows it.
    std::string start(1, b >= 'a' && b <= 'z' ? static_cast<char>(b - 32) : c);
    start += separator ? "Ab" : "ab";
    EXPECT_EQ(start, Take(US_PROPER(Str(std::string(1, c) + "aB"))));
    // Inside a word: only A-Z changes.
    std::string inside = "X";
    inside += b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : c;
    EXPECT_EQ(inside, Take(US_PROPER(Str("x"s + c))));
  }
}

// For b = 0x20, "a" + two spaces + "a" collapses to "a a" and two spaces trim to nothing. Every
// other byte leaves both texts unchanged.
TEST_F(UtilitiesTest, TrimTreatsOnlyTheSpaceAsBlankForEveryByte) {
  for (unsigned b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string two(2, static_cast<char>(b));
    const std::string text = "a" + two + "a";
    EXPECT_EQ(b == 0x20 ? "a a" : text, Take(US_TRIM(Str(text))));
    EXPECT_EQ(b == 0x20 ? "" : two, Take(US_TRIM(Str(two))));
  }
}

// The text holds the values 0 to 255 in order. Removing one byte leaves 255, and keeping one
// leaves exactly that byte. Mapping each b to 255 − b turns the ascending text into its reverse.
TEST_F(UtilitiesTest, SetsMatchExactlyOneByteValueForEveryByte) {
  std::string all;
  for (unsigned b = 0; b < 256; ++b) all += static_cast<char>(b);
  const HSTR text = Str(all);
  for (unsigned b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string one(1, static_cast<char>(b));
    std::string without = all;
    without.erase(b, 1);
    EXPECT_EQ(without, Take(US_STRIPOUT(text, Str(one))));
    EXPECT_EQ(one, Take(US_LEAVEONLY(text, Str(one))));
  }
  std::string reversed(all.rbegin(), all.rend());
  EXPECT_EQ(reversed, Take(US_TRANSLATE(text, text, Str(reversed))));
}

// Spaces fill the text except 'a', 'm' and 'z' at 0, 30,000 and 65,534. A right cut to 32,767
// keeps the last 32,767 bytes, from offset 32,768. A centre cut keeps the first 32,767. Three
// non-space bytes leave 65,532 spaces.
TEST_F(UtilitiesTest, TextsOfTheLongestLengthWork) {
  std::string text(65535, ' ');
  text[0] = 'a';
  text[30000] = 'm';
  text[65534] = 'z';
  const HSTR h = Str(text);
  EXPECT_EQ("a m z", Take(US_TRIM(h)));
  EXPECT_EQ(std::string(text.rbegin(), text.rend()), Take(US_REVERSE(h)));
  const int16_t width = 32767;
  EXPECT_EQ(text.substr(65535 - 32767), Take(US_RJUSTIFY(h, &width, 0)));
  EXPECT_EQ(text.substr(0, 32767), Take(US_CJUSTIFY(h, &width, 0)));
  EXPECT_EQ("amz", Take(US_STRIPOUT(h, Str(" "))));
  EXPECT_EQ(std::string(65532, ' '), Take(US_LEAVEONLY(h, Str(" "))));
  std::string underscores(65535, '_');
  underscores[0] = 'a';
  underscores[30000] = 'm';
  underscores[65534] = 'z';
  EXPECT_EQ(underscores, Take(US_TRANSLATE(h, Str(" "), Str("_"))));

  // "hELLO " is 6 bytes. 10,922 copies fill 65,532 bytes, and the cut leaves "hEL" at the end,
  // which must become "Hel".
  std::string words, proper;
  while (words.size() < 65535) {
    words += "hELLO ";
    proper += "Hello ";
  }
  words.resize(65535);
  proper.resize(65535);
  EXPECT_EQ(proper, Take(US_PROPER(Str(words))));
}

// Text " ab  c " is 7 bytes, so width 6 cuts it: left and centre keep " ab  c", and right keeps
// "ab  c ". The set "a " keeps the spaces and 'a': " a   ". '*' is not in the text, so STRIPOUT
// and TRANSLATE give it back unchanged.
TEST_F(UtilitiesTest, HostStringFailuresGiveTheEmptyStringAndLeakNothing) {
  const int16_t width = 6;
  const HSTR text = Str(" ab  c ");
  const HSTR fill = Str("*");
  const HSTR set = Str("a ");
  const HSTR plus = Str("+");
  SweepStringFailures([&] { return US_TRIM(text); }, "ab c");
  SweepStringFailures([&] { return US_PROPER(text); }, " Ab  C ");
  SweepStringFailures([&] { return US_REVERSE(text); }, " c  ba ");
  SweepStringFailures([&] { return US_LJUSTIFY(text, &width, fill); },
                      " ab  c");
  SweepStringFailures([&] { return US_RJUSTIFY(text, &width, fill); },
                      "ab  c ");
  SweepStringFailures([&] { return US_CJUSTIFY(text, &width, fill); },
                      " ab  c");
  SweepStringFailures([&] { return US_STRIPOUT(text, fill); }, " ab  c ");
  SweepStringFailures([&] { return US_LEAVEONLY(text, set); }, " a   ");
  SweepStringFailures([&] { return US_TRANSLATE(text, fill, plus); },
                      " ab  c ");
}

}  // namespace
