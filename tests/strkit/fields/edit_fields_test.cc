// Editing delimited fields: DS_PUTFIELD, DS_INSERTFIELD (by number and
// sorted), DS_REMOVEFIELD and DS_REPLACEDLMS over the tables of cases,
// empty and missing arguments, results at and past a host string's length
// limit, and host string failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "include/lexorn.h"
#include "tests/strkit/text/string_fixture.h"

namespace {

// Each helper builds host strings from its arguments, passes the field number by address as the
// exports take it, and hands the result to Take.
class EditFieldsTest : public StringFixture {
 protected:
  std::string Put(const std::string& text, const std::string& delimiter,
                  int16_t n, const std::string& value) {
    return Take(DS_PUTFIELD(Str(text), Str(delimiter), &n, Str(value)));
  }
  std::string Insert(const std::string& text, const std::string& delimiter,
                     int16_t n, const std::string& value) {
    return Take(DS_INSERTFIELD(Str(text), Str(delimiter), &n, Str(value)));
  }
  std::string Remove(const std::string& text, const std::string& delimiter,
                     int16_t n) {
    return Take(DS_REMOVEFIELD(Str(text), Str(delimiter), &n));
  }
  std::string Replace(const std::string& text, const std::string& old_d,
                      const std::string& new_d) {
    return Take(DS_REPLACEDLMS(Str(text), Str(old_d), Str(new_d)));
  }
};

// An expected empty text also covers field numbers that the exports refuse.
struct NumberedCase {
  int16_t n;
  const char* expected;
};

// "a,b,,c" has four fields. Putting field 5 appends one comma and the value, field 6 appends two,
// and numbers below 1 give the empty text.
TEST_F(EditFieldsTest, PutReplacesAFieldAndAddsDelimitersToReachIt) {
  const NumberedCase cases[] = {
      {1, "X,b,,c"},   {2, "a,X,,c"},    {3, "a,b,X,c"}, {4, "a,b,,X"},
      {5, "a,b,,c,X"}, {6, "a,b,,c,,X"}, {0, ""},        {-1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(c.expected, Put("a,b,,c", ",", c.n, "X"));
  }
  // The empty text holds one empty field, so field 3 needs two delimiters before the value.
  EXPECT_EQ(",,X", Put("", ",", 3, "X"));
  EXPECT_EQ("X", Put("", ",", 1, "X"));
  // An empty value keeps both neighbouring delimiters and leaves field 2 empty.
  EXPECT_EQ("a,,,c", Put("a,b,,c", ",", 2, ""));
  EXPECT_EQ("one::X::three", Put("one::two::three", "::", 2, "X"));
  EXPECT_EQ("one\r\n\r\nX", Put("one", "\r\n", 3, "X"));
}

// The value goes before field n. Number 5, one past the last, appends it, and 7 first adds the two
// empty fields 5 and 6.
TEST_F(EditFieldsTest, InsertAddsAFieldBeforeTheNumberedOne) {
  const NumberedCase cases[] = {
      {1, "X,a,b,,c"}, {2, "a,X,b,,c"},   {3, "a,b,X,,c"}, {4, "a,b,,X,c"},
      {5, "a,b,,c,X"}, {7, "a,b,,c,,,X"}, {0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(c.expected, Insert("a,b,,c", ",", c.n, "X"));
  }
  EXPECT_EQ("X", Insert("", ",", 1, "X"));
  EXPECT_EQ(",,X", Insert("", ",", 3, "X"));
  // Even an empty value adds a delimiter, giving ",a".
  EXPECT_EQ(",a", Insert("a", ",", 1, ""));
  EXPECT_EQ("a::X", Insert("a", "::", 2, "X"));
}

// Removing the last field drops the delimiter before it, so field 4 leaves "a,b,". A number past
// the count leaves the text unchanged.
TEST_F(EditFieldsTest, RemoveJoinsThePartsWithOneDelimiterWhenBothRemain) {
  const NumberedCase cases[] = {{1, "b,,c"}, {2, "a,,c"},   {3, "a,b,c"},
                                {4, "a,b,"}, {5, "a,b,,c"}, {0, ""},
                                {-4, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(c.expected, Remove("a,b,,c", ",", c.n));
  }
  // The part before field 2 is empty, so both neighbouring delimiters go and only "c" is left.
  EXPECT_EQ("c", Remove(",b,c", ",", 2));  // the empty prefix takes none
  EXPECT_EQ("", Remove("abc", ",", 1));
  EXPECT_EQ("", Remove("", ",", 1));
  // Field 2 of "a," is empty and nothing follows it, so no delimiter is kept.
  EXPECT_EQ("a", Remove("a,", ",", 2));
  EXPECT_EQ("line one\r\nline three",
            Remove("line one\r\nline two\r\nline three", "\r\n", 2));
}

TEST_F(EditFieldsTest, ReplaceDelimitersSwapsEveryOccurrence) {
  EXPECT_EQ("a; b; ; c", Replace("a,b,,c", ",", "; "));
  EXPECT_EQ("abc", Replace("a,b,,c", ",", ""));
  EXPECT_EQ("a,b", Replace("a,b", ";", ":"));  // no occurrence: a copy
  EXPECT_EQ("one\ntwo\n", Replace("one\r\ntwo\r\n", "\r\n", "\n"));
  // Seven a's hold "aaa" at 0 and 3 without overlap, and the seventh byte stays.
  EXPECT_EQ("--a", Replace("aaaaaaa", "aaa", "-"));
  EXPECT_EQ("a,b", Replace("a,b", "", ";"));
  EXPECT_EQ("", Replace("", ",", ";"));
  // Removing every byte leaves an empty result, which comes back as the null handle.
  EXPECT_EQ(0u, DS_REPLACEDLMS(Str(",,"), Str(","), Str("")));
}

// One byte replaced by one byte goes through the text in a single pass:
// every length up to past two 64-byte vectors, delimiters dense and sparse,
// at both ends, and bytes 0x00 and 0xFF as delimiters, against a byte loop.
TEST_F(EditFieldsTest, ReplacingOneByteByOneAgreesWithAByteLoop) {
  const std::string alphabet("a,\0\xff", 4);
  struct Pair {
    char old_byte, new_byte;
  } const pairs[] = {{',', ';'}, {'\0', '\xff'}, {'\xff', '\0'}};
  for (size_t length = 1; length <= 140; ++length) {
    std::string text(length, 'a');
    for (size_t i = 0; i < length; ++i) {
      // Lengths divisible by 3 pick only 'a' and ','. Length 3 gives ",a,", with commas at both
      // ends, and other lengths mix in zero and 0xFF bytes.
      text[i] = alphabet[(i * i + length) % (length % 3 == 0 ? 2 : 4)];
    }
    for (const Pair& p : pairs) {
      SCOPED_TRACE(testing::Message()
                   << "length " << length << " byte " << int(p.old_byte));
      std::string expected = text;
      // The expected text comes from swapping each matching byte in place.
      for (char& c : expected) c = c == p.old_byte ? p.new_byte : c;
      EXPECT_EQ(expected, Replace(text, std::string(1, p.old_byte),
                                  std::string(1, p.new_byte)));
    }
  }
}

TEST_F(EditFieldsTest, SortedInsertionPlacesTheValueAndWritesItsNumberBack) {
  // A negative number asks for sorted insertion: -1 compares exactly and any other negative number
  // folds. The export writes back the new field's number, or minus the number of an equal field
  // when it refuses. In exact order, 'C' sorts before 'b', so "banana" lands after "Cherry" as
  // field 3. Folded, it lands between "apple" and "cherry" as field 2.
  struct Case {
    const char* text;
    int16_t n;
    const char* value;
    const char* expected;
    int16_t written;
    const char* note;
  } cases[] = {
      {"b,d,f", -1, "c", "b,c,d,f", 2, "between"},
      {"b,d,f", -1, "a", "a,b,d,f", 1, "first"},
      {"b,d,f", -1, "g", "b,d,f,g", 4, "after the last"},
      {"b,d,f", -1, "d", "", -2, "equal field exists"},
      {"", -1, "x", "x", 1, "empty text: the value alone"},
      {"apple,Cherry", -1, "banana", "apple,Cherry,banana", 3, "exact"},
      {"apple,Cherry", -2, "banana", "apple,banana,Cherry", 2, "folded"},
      {"apple,Cherry", -5, "APPLE", "", -1, "folded, equal"},
      {"apple,Cherry", INT16_MIN, "cherry", "", -2, "most negative folds"},
      {"apple,Cherry", -1, "Apple", "Apple,apple,Cherry", 1, "exact, upper"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    // A fresh copy is needed each time, because the export writes into it.
    int16_t n = c.n;
    EXPECT_EQ(c.expected,
              Take(DS_INSERTFIELD(Str(c.text), Str(","), &n, Str(c.value))));
    EXPECT_EQ(c.written, n);
  }
}

// With an empty or null delimiter, put, insert and remove give the null handle and leave the
// sorted number at -1, while replace returns a copy.
TEST_F(EditFieldsTest, EmptyDelimiterGivesNothingAndLeavesTheNumber) {
  const HSTR text = Str("a,b");
  const HSTR value = Str("X");
  for (const HSTR delimiter : {Str(""), HSTR{0}}) {
    // Put and remove accept a pointer to a const number, while insert needs a writable one because
    // it writes back.
    const int16_t two = 2;
    int16_t sorted = -1;
    EXPECT_EQ(0u, DS_PUTFIELD(text, delimiter, &two, value));
    EXPECT_EQ(0u, DS_INSERTFIELD(text, delimiter, &sorted, value));
    EXPECT_EQ(-1, sorted);
    EXPECT_EQ(0u, DS_REMOVEFIELD(text, delimiter, &two));
    EXPECT_EQ("a,b", Take(DS_REPLACEDLMS(text, delimiter, value)));
  }
}

// A null number pointer makes each of the three exports give the null handle.
TEST_F(EditFieldsTest, NullNumbersGiveNothing) {
  const HSTR text = Str("a,b");
  const HSTR comma = Str(",");
  EXPECT_EQ(0u, DS_PUTFIELD(text, comma, nullptr, comma));
  EXPECT_EQ(0u, DS_INSERTFIELD(text, comma, nullptr, comma));
  EXPECT_EQ(0u, DS_REMOVEFIELD(text, comma, nullptr));
}

// A null text holds one empty field, so field 2 needs one comma. A null value puts an empty field,
// and a null new delimiter deletes the commas.
TEST_F(EditFieldsTest, NullHandlesReadAsEmptyTexts) {
  const int16_t two = 2;
  EXPECT_EQ(",X", Take(DS_PUTFIELD(0, Str(","), &two, Str("X"))));
  EXPECT_EQ("a,", Take(DS_PUTFIELD(Str("a"), Str(","), &two, 0)));
  int16_t n = 2;
  EXPECT_EQ(",X", Take(DS_INSERTFIELD(0, Str(","), &n, Str("X"))));
  // The empty text has no field 2, so nothing is removed and the null handle comes back.
  EXPECT_EQ(0u, DS_REMOVEFIELD(0, Str(","), &two));
  EXPECT_EQ("ab", Take(DS_REPLACEDLMS(Str("a,b"), Str(","), 0)));
}

TEST_F(EditFieldsTest, ResultsAtTheLengthLimitWorkAndBeyondItGiveNothing) {
  const std::string half(32767, 'a');
  const std::string text = half + "," + half;  // 65,535 bytes
  EXPECT_EQ("b," + half, Put(text, ",", 1, "b"));
  // Swapping 32,767 bytes for 32,767 keeps 65,535 bytes, while 32,768 would make 65,536 and gives
  // nothing.
  EXPECT_EQ(std::string(32767, 'b') + "," + half,
            Put(text, ",", 1, std::string(32767, 'b')));
  EXPECT_EQ("", Put(text, ",", 1, std::string(32768, 'b')));
  EXPECT_EQ("", Put(text, ",", 3, ""));     // 65,536 with the delimiter
  EXPECT_EQ("", Insert(text, ",", 2, ""));  // 65,536
  EXPECT_EQ(half, Remove(text, ",", 2));

  // Far field numbers: 32,766 delimiters fit, 32,766 three-byte ones do not.
  EXPECT_EQ(std::string(32766, ',') + "X", Put("", ",", 32767, "X"));
  EXPECT_EQ("", Put("", ":::", 32767, "X"));
  EXPECT_EQ(std::string(32766, ',') + "X", Insert("", ",", 32767, "X"));
  EXPECT_EQ("", Insert("", ":::", 32767, "X"));

  // The longest delimiter.
  const std::string longest(65535, 'd');
  // A text equal to its delimiter has two empty fields. Putting "" keeps 65,535 bytes, and putting
  // "X" into either field makes 65,536.
  EXPECT_EQ(longest, Put(longest, longest, 1, ""));
  EXPECT_EQ("", Put(longest, longest, 1, "X"));
  EXPECT_EQ("", Put(longest, longest, 2, "X"));
  EXPECT_EQ("", Remove(longest, longest, 1));

  // Replacing: exactly the limit, past it, and more occurrences than a
  // 16-bit count holds.
  EXPECT_EQ(std::string(65534, ',') + "x",
            Replace(std::string(32767, ',') + "x", ",", ",,"));
  EXPECT_EQ("", Replace(std::string(32768, ',') + "x", ",", ",,"));
  // 40,000 occurrences exceed 32,767, yet every one is replaced.
  EXPECT_EQ(std::string(40000, ';'),
            Replace(std::string(40000, ','), ",", ";"));
  EXPECT_EQ("", Replace(std::string(65535, ','), ",", ""));
}

TEST_F(EditFieldsTest, SortedInsertionRefusesANumberBeyondSixteenBits) {
  // "x" sorts after every empty field, so it would become field 32,769, which int16_t cannot hold.
  // The call is refused and 0 is written. "" equals field 1, so that call reports -1.
  const HSTR text = Str(std::string(32767, ','));  // 32,768 empty fields
  int16_t n = -1;
  EXPECT_EQ(0u, DS_INSERTFIELD(text, Str(","), &n, Str("x")));
  EXPECT_EQ(0, n);
  n = -1;
  EXPECT_EQ(0u, DS_INSERTFIELD(text, Str(","), &n, Str("")));
  EXPECT_EQ(-1, n);  // equal to field 1
}

TEST_F(EditFieldsTest, HostStringFailuresGiveTheEmptyStringAndLeakNothing) {
  const HSTR text = Str("a,b,,c");
  const HSTR comma = Str(",");
  const HSTR value = Str("X");
  const HSTR semi = Str("; ");
  const int16_t two = 2;
  SweepStringFailures([&] { return DS_PUTFIELD(text, comma, &two, value); },
                      "a,X,,c");
  // Each lambda rebuilds its number, because insert writes into it and the lambda may run many
  // times.
  SweepStringFailures(
      [&] {
        int16_t n = two;
        return DS_INSERTFIELD(text, comma, &n, value);
      },
      "a,X,b,,c");
  SweepStringFailures(
      [&] {
        int16_t n = -1;
        return DS_INSERTFIELD(text, comma, &n, value);
      },
      "X,a,b,,c");  // "X" sorts before "a"
  SweepStringFailures([&] { return DS_REMOVEFIELD(text, comma, &two); },
                      "a,,c");
  SweepStringFailures([&] { return DS_REPLACEDLMS(text, comma, semi); },
                      "a; b; ; c");
  // "; " never occurs in the text, so the result is a copy.
  SweepStringFailures([&] { return DS_REPLACEDLMS(text, semi, comma); },
                      "a,b,,c");
  SweepStringFailures([&] { return DS_REPLACEDLMS(text, comma, value); },
                      "aXbXXc");
}

}  // namespace
