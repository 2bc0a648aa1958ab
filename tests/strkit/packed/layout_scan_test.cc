// tests/strkit/packed/layout_scan_test.cc - the layout string language:
// counts, separators, stops and the totals of whole layouts.
#include "strkit/packed/layout_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "strkit/packed/layout_measure.h"

namespace strkit::packed {
namespace {

// One row of the table: a layout and the totals measure_layout must give for it, namely the item
// count, the bytes of its empty packed form and whether the scan ended on a stop; the note names
// the row in failure output.
struct MeasureCase {
  std::string layout;
  uint64_t items;
  uint64_t emptyFormBytes;
  bool stopped;
  const char* note;
};

// The rows pin the language down: R and A counts in either case and either order multiply (R2A3#
// gives 6 items of 8 bytes, 48), a count of 0 means 1, counts are taken modulo 65536 (65537 gives
// 1, 65536 gives 0 and so 1), the last R wins, and a space or comma right after a pending count
// stops the scan.
TEST(LayoutScan, MeasuresWholeLayouts) {
  const MeasureCase cases[] = {
      {"%", 1, 2, false, "one integer"},
      {"R0%", 1, 2, false, "a count of 0 means 1"},
      {"A3R2#", 6, 48, false, "counts in either order"},
      {"R2A3#", 6, 48, false, "counts in either order"},
      {"r2a3!", 6, 24, false, "lower-case prefixes"},
      {"R3 %", 0, 0, true, "separator after a pending count stops"},
      {"R2,%", 0, 0, true, "comma after a pending count stops"},
      {"X12%,$*8", 2, 4, false, "X group and separator"},
      {"x%", 1, 2, false, "X without digits"},
      {"R2X5%", 2, 4, false, "counts stay pending over an X group"},
      {"%Q$", 1, 2, true, "unknown character stops"},
      {"%!$*5$", 4, 10, false, "empty form 2 + 4 + 2 + 2"},
      {"#@&", 3, 20, false, "8 + 8 + 4"},
      {"% , %", 2, 4, false, "separators between elements"},
      {"", 0, 0, false, "empty layout"},
      {"R2", 0, 0, false, "pending count at the end is ignored"},
      {"$*", 1, 2, false, "fixed string without digits"},
      {"A2$*3", 2, 4, false, "array of fixed strings"},
      {"R2R3%", 3, 6, false, "the last repeat count wins"},
      {"$*10*", 1, 2, true, "a second * is outside the language"},
      {std::string("%\0%", 3), 1, 2, true, "NUL is an ordinary stop"},
      {"R65537%", 1, 2, false, "count wraps to 1"},
      {"R65536%", 1, 2, false, "count wraps to 0, which means 1"},
      {"R65535A65535$", 4294836225ull, 8589672450ull, false,
       "totals are computed wide"},
  };
  // Both the note and the layout are traced, so a failing row is named even when two rows share a
  // note.
  for (const MeasureCase& c : cases) {
    SCOPED_TRACE(c.note);
    SCOPED_TRACE(c.layout);
    const LayoutMeasure m = measure_layout(c.layout);
    EXPECT_EQ(m.items, c.items);
    EXPECT_EQ(m.emptyFormBytes, c.emptyFormBytes);
    EXPECT_EQ(m.stopped, c.stopped);
  }
}

// Each count prefix is its own kCount step. The element step then carries both counts resolved
// (R2A3 gives repeat 2, array 3), and the next element gets 1 and 1 again. The space and the comma
// are kSeparator steps, and x7 between them is one kSkip.
TEST(LayoutScan, ReportsEachStepWithResolvedCounts) {
  LayoutScanner scanner(std::string_view("R2A3!$*10 x7,@"));
  EXPECT_EQ(scanner.next(), ScanStep::kCount);
  EXPECT_EQ(scanner.next(), ScanStep::kCount);
  ASSERT_EQ(scanner.next(), ScanStep::kElement);
  EXPECT_EQ(scanner.element().type, ItemType::kSingle);
  EXPECT_EQ(scanner.element().repeat, 2);
  EXPECT_EQ(scanner.element().array, 3);
  ASSERT_EQ(scanner.next(), ScanStep::kElement);
  EXPECT_EQ(scanner.element().type, ItemType::kFixedString);
  EXPECT_EQ(scanner.element().fixedWidth, 10);
  EXPECT_EQ(scanner.element().repeat, 1) << "counts are cleared after use";
  EXPECT_EQ(scanner.element().array, 1);
  EXPECT_EQ(scanner.next(), ScanStep::kSeparator);
  EXPECT_EQ(scanner.next(), ScanStep::kSkip);
  EXPECT_EQ(scanner.next(), ScanStep::kSeparator);
  ASSERT_EQ(scanner.next(), ScanStep::kElement);
  EXPECT_EQ(scanner.element().type, ItemType::kCurrency);
  EXPECT_EQ(scanner.next(), ScanStep::kEnd);
  EXPECT_EQ(scanner.next(), ScanStep::kEnd) << "the end stays the end";
}

// The digits after $* are read modulo 65536 like R and A, so 65537 gives a width of 1.
TEST(LayoutScan, FixedWidthWrapsLikeTheCounts) {
  LayoutScanner scanner(std::string_view("$*65537"));
  ASSERT_EQ(scanner.next(), ScanStep::kElement);
  EXPECT_EQ(scanner.element().fixedWidth, 1);
}

// kStop is final: the % after the ? is never reported.
TEST(LayoutScan, StopStaysStopped) {
  LayoutScanner scanner(std::string_view("?%"));
  EXPECT_EQ(scanner.next(), ScanStep::kStop);
  EXPECT_EQ(scanner.next(), ScanStep::kStop);
}

// Tries each byte value alone as a one-byte layout. Only the 14 characters in `language` give
// anything but kStop, so a digit without a prefix and a NUL both stop.
TEST(LayoutScan, EveryByteOutsideTheLanguageStops) {
  const std::string language = "%!&#@$RrAaXx ,";
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    SCOPED_TRACE(b);
    const std::string layout(1, c);
    LayoutScanner scanner(layout);
    const ScanStep step = scanner.next();
    const bool in_language = language.find(c) != std::string::npos;
    EXPECT_EQ(step == ScanStep::kStop, !in_language);
  }
}

// Items are numbered from 1 over "%R2A3!$*10": item 1 is the %, items 2 to 7 are the six ! (R2
// times A3), item 8 is the fixed string, and 0 and 9 are not found. The type of a not-found row is
// never checked.
TEST(LayoutScan, FindsTheElementOfAnItem) {
  struct Case {
    uint64_t item;
    bool found;
    ItemType type;
  };
  const Case cases[] = {
      {0, false, ItemType::kInteger},    {1, true, ItemType::kInteger},
      {2, true, ItemType::kSingle},      {7, true, ItemType::kSingle},
      {8, true, ItemType::kFixedString}, {9, false, ItemType::kInteger},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Element element;
    EXPECT_EQ(
        find_item_element(std::string_view("%R2A3!$*10"), c.item, element),
        c.found);
    if (c.found) {
      EXPECT_EQ(element.type, c.type);
    }
  }
  // The $ lies behind the stop at Q, so item 2 is not found.
  Element element;
  EXPECT_FALSE(find_item_element(std::string_view("%Q$"), 2, element))
      << "behind a stop";
}

}  // namespace
}  // namespace strkit::packed
