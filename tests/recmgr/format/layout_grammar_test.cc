// Tests of the record layout grammar and its limits, as a dataset defines
// a layout.
#include "recmgr/format/layout_grammar.h"

#include <gtest/gtest.h>

#include <string>

#include "recmgr/codes/return_codes.h"

namespace recmgr::format {
namespace {

// `n` copies of `piece`.
std::string repeat(const std::string& piece, int n) {
  // For n of 0 or less the loop does not run and the result is empty; repeat("X1$", 3) gives the 9
  // characters X1$X1$X1$.
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// The expected slot is K + 2 plus the longest key length the layout names, a trailing marker
// included: X10$ with K = 13 gives 13 + 2 + 10 = 25, %X9 gives 24, and a layout without a key
// stays at 15. Fields are counted by their type characters, commas and blanks only separate them,
// and lastKey is the last key's field number, 0 when there is none.
TEST(LayoutGrammar, AcceptedLayoutsAndWhatTheyDefine) {
  const struct {
    std::string layout;
    uint32_t k;
    int fields, keys, lastKey;
    uint32_t slot;
    const char* note;
  } cases[] = {
      {"X10$", 13, 1, 1, 1, 25, "one key of 10: slot K + 12"},
      {"%X5$#X$*3", 13, 4, 2, 4, 20, "keys on fields 2 and 4"},
      {"X10$,%,X$*8,#", 13, 4, 2, 3, 25, "separators between fields"},
      {"x8$", 13, 1, 1, 1, 23, "lower-case marker"},
      {"%&!#@$", 13, 6, 0, 0, 15, "every type, no key: slot K + 2"},
      {"$*0", 13, 1, 0, 0, 15, "always-empty fixed string"},
      {"$*", 13, 1, 0, 0, 15, "fixed string without digits"},
      {"$*65535", 13, 1, 0, 0, 15, "wide fixed string, no key"},
      {" , %", 13, 1, 0, 0, 15, "leading separators"},
      {"X5 $", 13, 1, 1, 1, 20, "blank between marker and field"},
      {"X5X6$", 13, 1, 1, 1, 21, "second marker replaces the first"},
      {"%X9", 13, 1, 0, 0, 24, "trailing marker sizes the slot only"},
      {"X53$", 203, 1, 1, 1, 258, "slot exactly 258"},
      {"X$*53", 203, 1, 1, 1, 258, "fixed key, slot exactly 258"},
      {"X252$", 4, 1, 1, 1, 258, "longest value with K = 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    LayoutSummary s;
    // An ASSERT failure returns from the test, so after a refused layout no later case is checked.
    ASSERT_EQ(check_layout(c.layout, c.k, s), 0);
    EXPECT_EQ(s.fields, c.fields);
    EXPECT_EQ(s.keys, c.keys);
    EXPECT_EQ(s.lastKey, c.lastKey);
    EXPECT_EQ(s.slotSize, c.slot);
  }
}

// The list is in field order, and the longest value comes from the marker's digits for X5$ and
// from the fixed width for X$*3.
TEST(LayoutGrammar, KeyFieldsAreListedWithTheirLongestValues) {
  LayoutSummary s;
  ASSERT_EQ(check_layout("%X5$#X$*3", 13, s), 0);
  ASSERT_EQ(s.keys, 2);
  EXPECT_EQ(s.keyFields[0].field, 2);
  EXPECT_EQ(s.keyFields[0].maxLength, 5);
  EXPECT_EQ(s.keyFields[1].field, 4);
  EXPECT_EQ(s.keyFields[1].maxLength, 3);
}

// Every case gets the same code. With K = 203, X54$ gives 203 + 2 + 54 = 259, one past the bound,
// and the twenty nines saturate at 4294967295 rather than wrapping to a small length.
TEST(LayoutGrammar, RefusedLayouts) {
  const struct {
    std::string layout;
    uint32_t k;
    const char* note;
  } cases[] = {
      {"", 13, "empty"},
      {"X$", 13, "variable key without length"},
      {"X0$", 13, "variable key of length 0"},
      {"X5%", 13, "marker before a number"},
      {"X5@", 13, "marker before currency"},
      {"12%", 13, "digits without a marker"},
      {"%;$", 13, "semicolon"},
      {"X5$*10", 13, "length given for a fixed-string key"},
      {"X$*0", 13, "fixed-string key of length 0"},
      {"X$*", 13, "fixed-string key without width"},
      {"$ *5", 13, "star apart from its dollar"},
      {"X 5$", 13, "digits apart from their marker"},
      {"%\t$", 13, "tab"},
      {std::string("%\0$", 3), 13, "NUL byte"},
      {"%Y", 13, "other letter"},
      {"X54$", 203, "slot 259"},
      {"X$*54", 203, "fixed key, slot 259"},
      {"X99999999999999999999$", 13, "huge length saturates, refused"},
      {",,,", 13, "no field"},
      {"X5", 13, "marker alone, no field"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    LayoutSummary s;
    EXPECT_EQ(check_layout(c.layout, c.k, s), kOrdBadFormat);
  }
}

// The bounds are 250 characters of text, 80 keys and a key no further than field 157. Eighty-one
// X1$ take 243 characters, under the text bound, so that case fails on the key count alone; 156 %
// followed by X1$ put the key on field 157.
TEST(LayoutGrammar, LimitsAreAcceptedAtTheBoundAndRefusedPastIt) {
  const struct {
    std::string layout;
    bool accepted;
    const char* note;
  } cases[] = {
      {"%" + std::string(249, ','), true, "250 characters"},
      {"%" + std::string(250, ','), false, "251 characters"},
      {repeat("%", 250), true, "250 fields"},
      {repeat("X1$", 80), true, "80 key fields"},
      {repeat("X1$", 81), false, "81 key fields"},
      {repeat("%", 156) + "X1$", true, "key on field 157"},
      {repeat("%", 157) + "X1$", false, "key on field 158"},
      {repeat("%", 157) + "X1", true, "marker past field 157 and no field"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    LayoutSummary s;
    EXPECT_EQ(check_layout(c.layout, 13, s), c.accepted ? 0 : kOrdBadFormat);
  }
}

// The refusal names the first fault in the order of the text: which, at
// which byte, the key marker it concerns and the number at fault.
TEST(LayoutGrammar, RefusalsSayWhyAndWhere) {
  using F = LayoutFault;
  // offset is the byte the fault is reported at, marker the byte of the key marker it concerns,
  // value the number at fault. For %X$*54 with K = 203 the fault is at the $ (2), its marker at 1,
  // and the width 54 is the value; for a key on field 158 the value is that field number, and for
  // text too long it is the length, 261.
  const struct {
    std::string layout;
    uint32_t k;
    F fault;
    std::size_t offset, marker;
    uint32_t value;
    const char* note;
  } cases[] = {
      {"", 13, F::kEmpty, 0, 0, 0, "empty"},
      {"%" + std::string(260, ' '), 13, F::kTooLong, 250, 0, 261, "too long"},
      {"%,$Q", 13, F::kNotInGrammar, 3, 0, 0, "letter after fields"},
      {"%\t$", 13, F::kNotInGrammar, 1, 0, 0, "tab"},
      {"$12", 13, F::kStrayDigit, 1, 0, 0, "digits after a plain string"},
      {"X 5$", 13, F::kStrayDigit, 2, 0, 0, "digit apart from its marker"},
      {"$, X5 %", 13, F::kMarkedNumber, 6, 3, 0, "marker before a number"},
      {"%X$", 13, F::kKeyWithoutLength, 2, 1, 0, "X without length"},
      {"%, X0$", 13, F::kKeyWithoutLength, 5, 3, 0, "X0"},
      {"X5$*8", 13, F::kFixedKeyWithLength, 2, 0, 8, "length and width"},
      {"%X$*0", 13, F::kFixedKeyWithoutWidth, 2, 1, 0, "width 0"},
      {"%,X$*", 13, F::kFixedKeyWithoutWidth, 3, 2, 0, "no width"},
      {"%", 257, F::kPrimarySlotTooLarge, 0, 0, 0, "K + 2 = 259"},
      {"%,X54$", 203, F::kSlotTooLarge, 2, 2, 54, "marker's value"},
      {"%X$*54", 203, F::kSlotTooLarge, 2, 1, 54, "fixed key's width"},
      {"X300X5$", 13, F::kSlotTooLarge, 0, 0, 300, "replaced marker"},
      {"%X300", 13, F::kSlotTooLarge, 1, 1, 300, "trailing marker"},
      {"X300$;", 13, F::kSlotTooLarge, 0, 0, 300, "before a later fault"},
      {repeat("%", 157) + "X1$,X1$", 13, F::kKeyFieldTooFar, 159, 157, 158,
       "key on field 158"},
      {repeat("X1$", 81), 13, F::kTooManyKeys, 242, 240, 81, "81st key"},
      {",, ", 13, F::kNoField, 3, 0, 0, "separators only"},
      {"X5", 13, F::kNoField, 2, 0, 0, "marker only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    LayoutSummary s;
    LayoutRefusal r;
    // X300X5$ shows that a replaced marker's number is still checked, and X300$; that the slot
    // fault at byte 0 is named before the later semicolon.
    EXPECT_EQ(check_layout(c.layout, c.k, s, r), kOrdBadFormat);
    EXPECT_EQ(r.fault, c.fault);
    EXPECT_EQ(r.offset, c.offset);
    EXPECT_EQ(r.marker, c.marker);
    EXPECT_EQ(r.value, c.value);
  }
}

// The refusal changes nothing else: the code and the summary are those of
// the call without it, and an accepted layout reports no fault.
TEST(LayoutGrammar, TheRefusalLeavesCodeAndSummaryAsTheyWere) {
  const std::string layouts[] = {"X10$,%,X$*8,#",
                                 "$*0",
                                 "%X9",
                                 "X0$*5",
                                 "X5%",
                                 "X54$",
                                 repeat("X1$", 81),
                                 ",,",
                                 "$Q",
                                 std::string(251, '%')};
  for (const std::string& layout : layouts) {
    SCOPED_TRACE(layout);
    LayoutSummary plain;
    LayoutSummary told;
    LayoutRefusal r;
    // The same layout goes through the call without a refusal and the call with one, each into its
    // own summary.
    const int rc = check_layout(layout, 203, plain);
    EXPECT_EQ(check_layout(layout, 203, told, r), rc);
    EXPECT_EQ(r.fault == LayoutFault::kNone, rc == 0);
    EXPECT_EQ(told.fields, plain.fields);
    EXPECT_EQ(told.keys, plain.keys);
    EXPECT_EQ(told.lastKey, plain.lastKey);
    EXPECT_EQ(told.slotSize, plain.slotSize);
  }
}

// read_digits reads the digits at pos, moves pos past all of them and caps the value at
// 4294967295: "4294967296" still ends at 10, and 23 nines stop at the $. With no digit at pos, as
// in "" or "x", it gives 0 and leaves pos at 0; "007," gives 7 and stops at the comma.
TEST(LayoutGrammar, DigitsSaturateInsteadOfWrapping) {
  const struct {
    std::string text;
    uint32_t value;
    std::size_t end;
  } cases[] = {
      {"", 0, 0},
      {"x", 0, 0},
      {"007,", 7, 3},
      {"4294967295", 4294967295u, 10},
      {"4294967296", 4294967295u, 10},
      {"99999999999999999999999$", 4294967295u, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::size_t pos = 0;
    EXPECT_EQ(read_digits(c.text, pos), c.value);
    EXPECT_EQ(pos, c.end);
  }
}

}  // namespace
}  // namespace recmgr::format
