// DS_FINDFIELD: whole, prefix and contains matches with and without case,
// the ordered search behind sorted insertion, empty and missing arguments,
// and the byte rules over all 256 values.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "include/lexorn.h"
#include "tests/strkit/text/string_fixture.h"

namespace {

using FindFieldTest = StringFixture;

struct FindCase {
  const char* value;
  int16_t first;
  int16_t mode;
  int16_t expected;
  const char* note;
};

class FindFieldCases : public StringFixture {
 protected:
  void Expect(const char* text, const char* delimiter,
              std::initializer_list<FindCase> cases) {
    const HSTR t = Str(text);
    const HSTR d = Str(delimiter);
    for (const FindCase& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << text << " / " << c.value << ": " << c.note);
      EXPECT_EQ(c.expected,
                DS_FINDFIELD(t, d, &c.first, Str(c.value), &c.mode));
    }
  }
};

TEST_F(FindFieldCases, WholePrefixAndContainsWithAndWithoutCase) {
  Expect("apple,Banana,cherry", ",",
         {{"banana", 1, 1, 0, "whole, exact"},
          {"banana", 1, 5, 2, "whole, folded"},
          {"APPLE", 1, 5, 1, "whole, folded upper value"},
          {"an", 1, 3, 2, "contains"},
          {"AN", 1, 3, 0, "contains, exact"},
          {"AN", 1, 7, 2, "contains, folded"},
          {"ch", 1, 2, 3, "prefix"},
          {"Ch", 1, 6, 3, "prefix, folded"},
          {"apple", 3, 1, 0, "first field skips the match"},
          {"cherry", 3, 1, 3, "first field is the match"},
          {"apple", 0, 1, 1, "first below 1"},
          {"apple", -7, 1, 1, "first negative"},
          {"cherry", 4, 1, 0, "first beyond the fields"},
          {"banana", 1, 0x7FF9, 0, "high bits ignored, bit 2 clear"},
          {"banana", 1, -3, 2, "high bits ignored, bit 2 set"},
          {"apple,B", 1, 1, 0, "whole never spans fields"},
          {"e,c", 1, 3, 0, "contains never spans fields"}});
}

TEST_F(FindFieldCases, EmptyFieldsAndEmptyValues) {
  Expect("a,b,,c", ",",
         {{"a,b", 1, 2, 1, "prefix runs past the field"},
          {"c,d", 1, 2, 0, "prefix past the text's end"},
          {"", 1, 1, 3, "whole: the empty field"},
          {"", 1, 2, 1, "prefix: every field"},
          {"", 1, 3, 1, "contains: the first non-empty field"},
          {"", 3, 3, 4, "contains skips the empty field"},
          {"b", 2, 1, 2, "whole"}});
  Expect("", ",",
         {{"", 1, 1, 1, "the one empty field"},
          {"", 1, 2, 1, "prefix of the empty field"},
          {"", 1, 3, 0, "nothing inside the empty field"},
          {"x", 1, 1, 0, "no match"},
          {"", 2, 1, 0, "the one field skipped"}});
}

TEST_F(FindFieldCases, OrderedSearchPlacesTheValue) {
  Expect("b,d,f", ",",
         {{"a", 1, 0, -1, "before every field"},
          {"b", 1, 0, 1, "equal"},
          {"c", 1, 0, -2, "between"},
          {"f", 1, 0, 3, "equal last"},
          {"g", 1, 0, -4, "after every field: one past the last"},
          {"a", 2, 0, -2, "first field skipped"},
          {"a", 9, 0, -4, "all skipped"}});
  Expect("ab,abc", ",",
         {{"a", 1, 0, -1, "a prefix sorts first"},
          {"ab", 1, 0, 1, "equal"},
          {"abb", 1, 0, -2, "after its prefix"},
          {"abcd", 1, 0, -3, "longer than the last"},
          {"", 1, 0, -1, "the empty value first"}});
  Expect("apple,Banana", ",",
         {{"banana", 1, 0, -3, "exact: B sorts before b"},
          {"banana", 1, 4, 2, "folded: equal"},
          {"BANANA", 1, 4, 2, "folded upper value"},
          {"b", 1, 4, -2, "folded prefix"}});
  Expect("z,\xe9", ",",
         {{"\x80", 1, 0, -2, "high bytes sort after ASCII"},
          {"\xff", 1, 0, -3, "0xFF sorts last"}});
  Expect("", ",",
         {{"x", 1, 0, -1, "empty text: no field"},
          {"", 1, 0, -1, "empty text, empty value"}});
  Expect(",", ",",
         {{"", 1, 0, 1, "two empty fields"}, {"a", 1, 0, -3, "after both"}});
}

TEST_F(FindFieldTest, EmptyDelimiterOrNullNumbersFindNothing) {
  const HSTR text = Str("a,b");
  const HSTR value = Str("a");
  const int16_t one = 1;
  EXPECT_EQ(0, DS_FINDFIELD(text, Str(""), &one, value, &one));
  EXPECT_EQ(0, DS_FINDFIELD(text, 0, &one, value, &one));
  EXPECT_EQ(0, DS_FINDFIELD(text, Str(","), nullptr, value, &one));
  EXPECT_EQ(0, DS_FINDFIELD(text, Str(","), &one, value, nullptr));
  EXPECT_EQ(1, DS_FINDFIELD(text, Str(","), &one, value, &one));
}

TEST_F(FindFieldTest, MatchesFarOutFieldsOnlyWhileTheirNumberFits) {
  const HSTR comma = Str(",");
  const int16_t whole = 1;
  const int16_t ordered = 0;
  const int16_t first = 32767;
  const HSTR last_fits = Str(std::string(32766, ',') + "x,y");
  EXPECT_EQ(32767, DS_FINDFIELD(last_fits, comma, &first, Str("x"), &whole));
  EXPECT_EQ(0, DS_FINDFIELD(last_fits, comma, &first, Str("y"), &whole));
  EXPECT_EQ(-32767, DS_FINDFIELD(last_fits, comma, &first, Str("w"), &ordered));
  EXPECT_EQ(0, DS_FINDFIELD(last_fits, comma, &first, Str("xx"), &ordered));
}

TEST_F(FindFieldTest, CaseRuleFoldsOnlyAsciiLettersForEveryBytePair) {
  HSTR one[256];
  for (unsigned b = 0; b < 256; ++b) one[b] = Str(std::string(1, char(b)));
  const HSTR delimiter = Str(std::string("\x01\x02"));  // never in one byte
  const int16_t first = 1;
  const int16_t modes[] = {0, 1, 3, 4, 5, 7};
  auto fold = [](unsigned b) { return b >= 'A' && b <= 'Z' ? b + 32 : b; };
  for (unsigned b = 0; b < 256; ++b) {
    for (unsigned c = 0; c < 256; ++c) {
      for (const int16_t mode : modes) {
        const unsigned x = mode & 4 ? fold(b) : b;
        const unsigned y = mode & 4 ? fold(c) : c;
        int16_t expected = x == y ? 1 : 0;
        if ((mode & 3) == 0) expected = x == y ? 1 : x > y ? -1 : -2;
        ASSERT_EQ(expected,
                  DS_FINDFIELD(one[b], delimiter, &first, one[c], &mode))
            << "field " << b << " value " << c << " mode " << mode;
      }
    }
  }
}

TEST_F(FindFieldTest, HostStringFailuresGiveZero) {
  const HSTR text = Str("a,b,c");
  const HSTR comma = Str(",");
  const HSTR value = Str("c");
  const int16_t first = 1;
  const int16_t mode = 1;
  SweepNumberFailures<int16_t>(
      [&] { return DS_FINDFIELD(text, comma, &first, value, &mode); }, 3, 0);
}

}  // namespace
