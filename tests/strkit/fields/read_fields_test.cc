// Reading delimited fields: DS_GETFIELD, DS_COUNTFIELDS, DS_COUNTDLMS,
// DS_FINDDLM and DS_TELLFIELD over the tables of cases, empty and missing
// arguments, numbers that do not fit, texts at the length limit and host
// string failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "include/lexorn.h"
#include "tests/strkit/text/string_fixture.h"

namespace {

using ReadFieldsTest = StringFixture;

class Fields {
 public:
  Fields(HSTR text, HSTR delimiter) : text_(text), delimiter_(delimiter) {}
  std::string Get(int16_t n) const {
    return StringFixture::Take(DS_GETFIELD(text_, delimiter_, &n));
  }
  int16_t CountFields() const { return DS_COUNTFIELDS(text_, delimiter_); }
  int16_t CountDlms() const { return DS_COUNTDLMS(text_, delimiter_); }
  int32_t FindDlm(int16_t n) const { return DS_FINDDLM(text_, delimiter_, &n); }
  int16_t Tell(int32_t position) const {
    return DS_TELLFIELD(text_, delimiter_, &position);
  }

 private:
  HSTR text_;
  HSTR delimiter_;
};

TEST_F(ReadFieldsTest, ReadsTheFieldsOfATextWithAnEmptyField) {
  const Fields f(Str("a,b,,c"), Str(","));
  EXPECT_EQ(4, f.CountFields());
  EXPECT_EQ(3, f.CountDlms());
  const struct {
    int16_t n;
    const char* field;
    int32_t delimiter_at;
  } cases[] = {{1, "a", 2}, {2, "b", 4}, {3, "", 5}, {4, "c", 0},
               {5, "", 0},  {0, "", 0},  {-1, "", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(c.field, f.Get(c.n));
    EXPECT_EQ(c.delimiter_at, f.FindDlm(c.n));
  }
  const int16_t tell[] = {0, 1, -1, 2, -2, -3, 4, 0};
  for (int32_t position = 0; position <= 7; ++position) {
    SCOPED_TRACE(position);
    EXPECT_EQ(tell[position], f.Tell(position));
  }
}

TEST_F(ReadFieldsTest, OccurrencesNeverOverlap) {
  const struct {
    const char* text;
    const char* delimiter;
    int16_t count;
    int32_t first, second;
    const char* field2;
  } cases[] = {
      {"a,,,b", ",,", 1, 2, 0, ",b"},
      {"aaaa", "aa", 2, 1, 3, ""},
      {"aaa", "aa", 1, 1, 0, "a"},
      {"abababab", "abab", 2, 1, 5, ""},
      {"xabcabcaby", "abcaby", 1, 5, 0, ""},
      {"ab", "ab", 1, 1, 0, ""},
      {"ab", "abc", 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " / " << c.delimiter);
    const Fields f(Str(c.text), Str(c.delimiter));
    EXPECT_EQ(c.count, f.CountDlms());
    EXPECT_EQ(c.count + 1, f.CountFields());
    EXPECT_EQ(c.first, f.FindDlm(1));
    EXPECT_EQ(c.second, f.FindDlm(2));
    EXPECT_EQ(c.field2, f.Get(2));
  }
  const Fields f(Str("a,,,b"), Str(",,"));
  EXPECT_EQ("a", f.Get(1));
  const int16_t tell[] = {1, -1, -1, 2, 2};
  for (int32_t p = 1; p <= 5; ++p) EXPECT_EQ(tell[p - 1], f.Tell(p)) << p;
}

TEST_F(ReadFieldsTest, DelimitersAtTheEndsRepeatedAndZeroBytes) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    std::string delimiter;
    std::vector<std::string> fields;
  } cases[] = {
      {",a,b,", ",", {"", "a", "b", ""}},
      {",,,", ",", {"", "", "", ""}},
      {",", ",", {"", ""}},
      {"<>x<><>", "<>", {"", "x", "", ""}},
      {"a\0b\0\0c"s, "\0"s, {"a", "b", "", "c"}},
      {"\0a,\0,"s, ","s, {"\0a"s, "\0"s, ""}},
      {"x\0\0y\0\0"s, "\0\0"s, {"x", "y", ""}},
      {"\xe9,\xc9,\xff", ",", {"\xe9", "\xc9", "\xff"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text.size() << " bytes");
    const Fields f(Str(c.text), Str(c.delimiter));
    const auto count = static_cast<int16_t>(c.fields.size());
    EXPECT_EQ(count, f.CountFields());
    EXPECT_EQ(count - 1, f.CountDlms());
    for (int16_t n = 1; n <= count; ++n) {
      EXPECT_EQ(c.fields[n - 1], f.Get(n)) << "field " << n;
    }
    EXPECT_EQ("", f.Get(count + 1));
  }
}

TEST_F(ReadFieldsTest, ReadsEveryFieldOfA64KiBText) {
  // Fields of 0 to 140 bytes, so delimiters fall at every place of a
  // 64-byte block, in runs and far apart.
  constexpr uint32_t kSeed = 2468;
  std::mt19937 rng(kSeed);
  std::uniform_int_distribution<int> length(0, 140);
  std::vector<std::string> fields;
  std::string text;
  for (;;) {
    const bool empty = length(rng) % 3 == 0;
    std::string field(empty ? 0 : static_cast<size_t>(length(rng)), 'a');
    for (size_t i = 0; i < field.size(); ++i) field[i] = char('a' + i % 26);
    if (!fields.empty() && text.size() + 1 + field.size() > 65535) break;
    if (!fields.empty()) text += ',';
    text += field;
    fields.push_back(field);
  }
  const Fields f(Str(text), Str(","));
  const auto count = static_cast<int16_t>(fields.size());
  ASSERT_EQ(count, f.CountFields());
  ASSERT_EQ(count - 1, f.CountDlms());
  int32_t at = 0;
  for (int16_t n = 1; n <= count; ++n) {
    ASSERT_EQ(fields[n - 1], f.Get(n)) << "field " << n;
    at += static_cast<int32_t>(fields[n - 1].size()) + 1;
    ASSERT_EQ(n < count ? at : 0, f.FindDlm(n)) << "delimiter " << n;
  }
}

TEST_F(ReadFieldsTest, CrLfSplitsLinesAndLoneCrOrLfIsText) {
  const Fields f(Str("line one\r\nline\rtwo\nx\r\nlast"), Str("\r\n"));
  EXPECT_EQ(3, f.CountFields());
  EXPECT_EQ("line one", f.Get(1));
  EXPECT_EQ("line\rtwo\nx", f.Get(2));
  EXPECT_EQ("last", f.Get(3));
  EXPECT_EQ(9, f.FindDlm(1));
  EXPECT_EQ(-1, f.Tell(10));
  EXPECT_EQ(2, f.Tell(15));
}

TEST_F(ReadFieldsTest, DelimitersAlwaysMatchExactly) {
  const Fields upper(Str("cats and dogs"), Str("AND"));
  EXPECT_EQ(0, upper.CountDlms());
  EXPECT_EQ(1, upper.CountFields());
  EXPECT_EQ("cats and dogs", upper.Get(1));
  EXPECT_EQ(0, upper.FindDlm(1));
  EXPECT_EQ(1, upper.Tell(6));
  const Fields high(Str("a\xc9"
                        "b\xe9"
                        "c"),
                    Str("\xe9"));
  EXPECT_EQ(1, high.CountDlms());
  EXPECT_EQ(
      "a\xc9"
      "b",
      high.Get(1));
}

TEST_F(ReadFieldsTest, EveryByteMatchesOnlyItselfAsADelimiter) {
  HSTR one[256];
  for (unsigned b = 0; b < 256; ++b) one[b] = Str(std::string(1, char(b)));
  for (unsigned b = 0; b < 256; ++b) {
    for (unsigned c = 0; c < 256; ++c) {
      ASSERT_EQ(b == c ? 1 : 0, DS_COUNTDLMS(one[b], one[c])) << b << " " << c;
    }
  }
}

TEST_F(ReadFieldsTest, EmptyTextHasOneEmptyField) {
  for (const HSTR text : {Str(""), HSTR{0}}) {
    const Fields f(text, Str(","));
    EXPECT_EQ(1, f.CountFields());
    EXPECT_EQ(0, f.CountDlms());
    const int16_t one = 1;
    EXPECT_EQ(0u, DS_GETFIELD(text, Str(","), &one));  // the null handle
    EXPECT_EQ(0, f.FindDlm(1));
    EXPECT_EQ(0, f.Tell(1));
  }
}

TEST_F(ReadFieldsTest, EmptyDelimiterFindsNothing) {
  for (const HSTR delimiter : {Str(""), HSTR{0}}) {
    const Fields f(Str("a,b"), delimiter);
    EXPECT_EQ(1, f.CountFields());
    EXPECT_EQ(0, f.CountDlms());
    EXPECT_EQ("", f.Get(1));
    EXPECT_EQ(0, f.FindDlm(1));
    EXPECT_EQ(0, f.Tell(1));
  }
}

TEST_F(ReadFieldsTest, NullNumbersGiveTheNothingAnswer) {
  const HSTR text = Str("a,b");
  const HSTR comma = Str(",");
  EXPECT_EQ(0u, DS_GETFIELD(text, comma, nullptr));
  EXPECT_EQ(0, DS_FINDDLM(text, comma, nullptr));
  EXPECT_EQ(0, DS_TELLFIELD(text, comma, nullptr));
}

TEST_F(ReadFieldsTest, PositionsOutsideTheTextGiveZero) {
  const Fields f(Str("a,b"), Str(","));
  for (const int32_t p : {0, -1, 4, 65536, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(0, f.Tell(p)) << p;
  }
  EXPECT_EQ(2, f.Tell(3));
}

TEST_F(ReadFieldsTest, NumbersBeyondSixteenBitsGiveZero) {
  const Fields most(Str(std::string(32767, ',')), Str(","));
  EXPECT_EQ(32767, most.CountDlms());
  EXPECT_EQ(0, most.CountFields());  // 32,768 fields
  EXPECT_EQ(32767, most.FindDlm(32767));
  EXPECT_EQ(-32767, most.Tell(32767));

  const Fields more(Str(std::string(32768, ',') + "x"), Str(","));
  EXPECT_EQ(0, more.CountDlms());
  EXPECT_EQ(0, more.CountFields());
  EXPECT_EQ(-32767, more.Tell(32767));
  EXPECT_EQ(0, more.Tell(32768));  // -32,768: the delimiter of field 32,768
  EXPECT_EQ(0, more.Tell(32769));  // inside field 32,769
}

TEST_F(ReadFieldsTest, TextsAndDelimitersOfTheLongestLengthWork) {
  const std::string longest(65535, 'a');
  const Fields whole(Str(longest), Str(longest));
  EXPECT_EQ(1, whole.CountDlms());
  EXPECT_EQ(1, whole.FindDlm(1));
  EXPECT_EQ(-1, whole.Tell(65535));
  EXPECT_EQ("", whole.Get(1));
  EXPECT_EQ("", whole.Get(2));

  const Fields ends(Str(std::string(65534, 'x') + ","), Str(","));
  EXPECT_EQ(std::string(65534, 'x'), ends.Get(1));
  EXPECT_EQ(65535, ends.FindDlm(1));
  EXPECT_EQ(-1, ends.Tell(65535));

  const Fields commas(Str(std::string(65535, ',')), Str(","));
  EXPECT_EQ(0, commas.CountDlms());
  EXPECT_EQ(32767, commas.FindDlm(32767));

  const Fields longer(Str("abc"), Str(longest));
  EXPECT_EQ(0, longer.CountDlms());
  EXPECT_EQ("abc", longer.Get(1));
}

TEST_F(ReadFieldsTest, HostStringFailuresGiveTheNothingAnswerAndLeakNothing) {
  const HSTR text = Str("a,b,c");
  const HSTR comma = Str(",");
  const int16_t two = 2;
  const int32_t three = 3;
  SweepStringFailures([&] { return DS_GETFIELD(text, comma, &two); }, "b");
  SweepNumberFailures<int16_t>([&] { return DS_COUNTFIELDS(text, comma); }, 3,
                               0);
  SweepNumberFailures<int16_t>([&] { return DS_COUNTDLMS(text, comma); }, 2, 0);
  SweepNumberFailures<int32_t>([&] { return DS_FINDDLM(text, comma, &two); }, 4,
                               0);
  SweepNumberFailures<int16_t>(
      [&] { return DS_TELLFIELD(text, comma, &three); }, 2, 0);
}

}  // namespace
