// tests/strkit/packed/layout_query_test.cc - the six layout queries: counts,
// record length, piece item numbers and sizes, and item type texts.
#include <gtest/gtest.h>

#include <string>

#include "tests/strkit/packed/packed_test_support.h"

namespace strkit::packed::testing {
namespace {

class LayoutQuery : public PackedTest {
 protected:
  std::string item_type(const std::string& layout, int16_t item) {
    return text(adopt(SS_ITEMTYPE(str(layout), &item)));
  }
  int16_t piece_item_no(const std::string& layout, int16_t piece) {
    return SS_PIECEITEMNO(str(layout), &piece);
  }
  int16_t piece_size(const std::string& layout, int16_t piece) {
    return SS_PIECESIZE(str(layout), &piece);
  }
};

constexpr char kLayout[] = "%R2A3!$*10";

TEST_F(LayoutQuery, AnswersForTheMixedLayout) {
  EXPECT_EQ(SS_ITEMCOUNT(str(kLayout)), 8);
  EXPECT_EQ(SS_PIECECOUNT(str(kLayout)), 4);
  EXPECT_EQ(SS_LENTYPE(str(kLayout)), 36);
  struct PieceCase {
    int16_t piece;
    int16_t itemNo;
    int16_t size;
  };
  const PieceCase pieces[] = {
      {1, 1, 1}, {2, 2, 3}, {3, 5, 3}, {4, 8, 1}, {5, 0, 0}, {-1, 0, 0},
  };
  for (const PieceCase& c : pieces) {
    SCOPED_TRACE(c.piece);
    EXPECT_EQ(piece_item_no(kLayout, c.piece), c.itemNo);
    EXPECT_EQ(piece_size(kLayout, c.piece), c.size);
  }
  struct ItemCase {
    int16_t item;
    const char* type;
  };
  const ItemCase items[] = {
      {1, "%"}, {2, "!"}, {7, "!"}, {8, "$*10"}, {9, ""}, {-2, ""},
  };
  for (const ItemCase& c : items) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(item_type(kLayout, c.item), c.type);
  }
}

TEST_F(LayoutQuery, ItemZeroStopsAtTheFirstScanStep) {
  struct Case {
    const char* layout;
    const char* type;
  };
  const Case cases[] = {
      {"#%", "#"}, {"$*4%", "$*4"}, {"R2%", ""}, {"X3%", ""}, {" %", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    EXPECT_EQ(item_type(c.layout, 0), c.type);
  }
  EXPECT_EQ(piece_size("%A3%", 0), 1);
  EXPECT_EQ(piece_size("A3%", 0), 0) << "no element yet";
  EXPECT_EQ(piece_item_no("%%", 0), 0) << "1 + (0 - 1) x 1";
  EXPECT_EQ(piece_item_no("A3%", 0), 0) << "no element yet";
}

TEST_F(LayoutQuery, CountsOfOtherLayouts) {
  struct Case {
    std::string layout;
    int16_t items;
    int16_t pieces;
    int16_t length;
    const char* note;
  };
  const Case cases[] = {
      {"", 0, 0, 0, "empty layout"},
      {"R3 %", 0, 0, 0, "separator after a pending count"},
      {"%Q$", 1, 1, 2, "the elements before a stop"},
      {"A3$", 3, 1, 12, "4 record bytes for every $ item"},
      {"R2$*5,@", 3, 3, 18, "fixed strings and currency"},
      {"R0%", 1, 1, 2, "count 0 means 1"},
      {"A3R2#", 6, 2, 48, "counts in either order"},
      {"R32767%", 32767, 32767, 0, "length 65,534 does not fit"},
      {"R32768%", 0, 0, 0, "totals beyond 32,767 answer 0"},
      {"R65535A65535%", 0, 0, 0, "totals computed wide"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(SS_ITEMCOUNT(str(c.layout)), c.items);
    EXPECT_EQ(SS_PIECECOUNT(str(c.layout)), c.pieces);
    EXPECT_EQ(SS_LENTYPE(str(c.layout)), c.length);
  }
}

TEST_F(LayoutQuery, ItemAndPieceQuestionsBehindAStopAnswerNothing) {
  EXPECT_EQ(item_type("%Q$", 1), "%");
  EXPECT_EQ(item_type("%Q$", 2), "");
  EXPECT_EQ(piece_size("%Q$", 2), 0);
  EXPECT_EQ(piece_item_no("%Q$", 2), 0);
  EXPECT_EQ(item_type("R3 %", 1), "");
}

TEST_F(LayoutQuery, FixedWidthTypeTextIsUnsigned) {
  EXPECT_EQ(item_type("$*65535", 1), "$*65535");
  EXPECT_EQ(item_type("$*65536", 1), "$*0");
  EXPECT_EQ(item_type("$*", 1), "$*0");
  EXPECT_EQ(item_type("R10000A3%$*40000", 30001), "$*40000");
}

TEST_F(LayoutQuery, NullNumbersAndFailures) {
  const HSTR layout = str(kLayout);
  EXPECT_EQ(SS_PIECEITEMNO(layout, nullptr), SS_BAD_LAYOUT);
  EXPECT_EQ(SS_PIECESIZE(layout, nullptr), SS_BAD_LAYOUT);
  EXPECT_EQ(text(adopt(SS_ITEMTYPE(layout, nullptr))), "-1");
  int16_t item = 1;
  OrdxHookFail(ORDX_OP_GLOBAL_ALLOC, 1, 0, 8);
  EXPECT_EQ(text(adopt(SS_ITEMTYPE(layout, &item))), "-3");
  OrdxHookFail(ORDX_OP_GLOBAL_LOCK, 1, 0, 8);
  EXPECT_EQ(text(adopt(SS_ITEMTYPE(layout, &item))), "-3");
  OrdxHookFail(ORDX_OP_STR_CHARS, 1, 0, 8);
  EXPECT_EQ(SS_ITEMCOUNT(layout), SS_MALFORMED);
  OrdxHookFail(ORDX_OP_STR_TEMP_CREATE, 1, 0, 8);
  EXPECT_EQ(SS_ITEMTYPE(layout, &item), 0u);
  OrdxHookReset();
  EXPECT_EQ(text(adopt(SS_ITEMTYPE(layout, &item))), "%");
}

}  // namespace
}  // namespace strkit::packed::testing
