// tests/recmgr/files/blanks_test.cc - trimming and blank normalisation:
// only the space 0x20 is a blank.
#include "recmgr/files/blanks.h"

#include <gtest/gtest.h>

#include <string>

namespace recmgr::files {
namespace {

struct Case {
  const char* input;
  const char* expected;
  const char* note;
};

// Runs `op` on a writable copy of `input` and returns the text after it,
// checking that it returned its argument.
template <typename Op>
std::string apply(Op op, const char* input) {
  std::string buffer(input);
  char* text = buffer.data();
  EXPECT_EQ(op(text), text);
  return std::string(text);
}

TEST(Blanks, NormalizeKeepsOneBlankBetweenWords) {
  const Case cases[] = {
      {"  A   B ", "A B", "runs inside, blanks at both ends"},
      {"", "", "empty"},
      {"     ", "", "all blanks"},
      {" ", "", "one blank"},
      {"A", "A", "nothing to do"},
      {"A B C", "A B C", "single blanks stay"},
      {"A  B  C  ", "A B C", "several runs"},
      {"\tA\t\tB\t", "\tA\t\tB\t", "tabs are not blanks"},
      {" \t A", "\t A", "a tab ends the leading run"},
      {"A \t  B", "A \t B", "runs either side of a tab"},
      {"\xA0"
       "A"
       "\xA0",
       "\xA0"
       "A"
       "\xA0",
       "no-break space is no blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(apply(normalize_blanks, c.input), c.expected);
  }
}

TEST(Blanks, TrimRightAndLeftTouchOneEndOnly) {
  const Case right[] = {
      {"  A  B  ", "  A  B", "trailing run"},
      {"   ", "", "all blanks"},
      {"A\t", "A\t", "tab kept"},
      {"", "", "empty"},
  };
  for (const Case& c : right) {
    SCOPED_TRACE(std::string("right: ") + c.note);
    EXPECT_EQ(apply(trim_right, c.input), c.expected);
  }
  const Case left[] = {
      {"  A  B  ", "A  B  ", "leading run"},
      {"   ", "", "all blanks"},
      {"\tA", "\tA", "tab kept"},
      {"", "", "empty"},
  };
  for (const Case& c : left) {
    SCOPED_TRACE(std::string("left: ") + c.note);
    EXPECT_EQ(apply(trim_left, c.input), c.expected);
  }
}

// For every byte value b other than 0: " b b  b " normalises to "b b b"
// when b is a blank (that is, only for 0x20, where everything goes) and
// keeps every b otherwise.
TEST(Blanks, OnlyByte20IsBlank) {
  for (int value = 1; value < 256; ++value) {
    SCOPED_TRACE(value);
    const char b = static_cast<char>(value);
    const std::string input = std::string(" ") + b + " " + b + "  " + b + " ";
    const std::string blank_result = "";
    const std::string kept_result = std::string() + b + " " + b + " " + b;
    const bool is_blank = value == 0x20;
    EXPECT_EQ(apply(normalize_blanks, input.c_str()),
              is_blank ? blank_result : kept_result);
    const std::string padded = std::string() + b + b;
    EXPECT_EQ(apply(trim_right, padded.c_str()), is_blank ? "" : padded);
    EXPECT_EQ(apply(trim_left, padded.c_str()), is_blank ? "" : padded);
  }
}

}  // namespace
}  // namespace recmgr::files
