// Tests of the ranges of `ordx list`: --from, --prefix and --limit, alone
// and together, on the primary key and on a secondary key, with letter
// case counting as the record manager orders keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace tools::testing {
namespace {

using Lines = std::vector<std::string>;
using Args = std::vector<std::string>;

class ListRangeTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ds_ = dataset();
    run({"create", ds_, "--key-length", "10", "--layout", "X10$"});
    // Primary keys AA ABC abd AbE B b2 C; colours on a secondary key.
    const struct {
      const char* key;
      const char* colour;
    } records[] = {{"AA", "red"},      {"ABC", "Blue"}, {"abd", "blue"},
                   {"AbE", "BLUEISH"}, {"B", "green"},  {"b2", "bluer"},
                   {"C", ""}};
    for (const auto& r : records) run({"put", ds_, r.key, r.colour});
  }

  Lines run(const Args& args) {
    const ToolRun r = ordx(args);
    EXPECT_EQ(r.status, 0) << r;
    return lines_of(r.out);
  }

  Lines keys(const Args& options) {
    Args args{"list", ds_, "--keys-only"};
    args.insert(args.end(), options.begin(), options.end());
    return run(args);
  }

  std::string ds_;
};

TEST_F(ListRangeTest, PrimaryKeyRanges) {
  const struct {
    Args options;
    Lines expected;
  } cases[] = {
      {{"--from", "ab"}, {"ABC", "abd", "AbE", "B", "b2", "C"}},
      {{"--from", "ABD"},
       {"abd", "AbE", "B", "b2", "C"}},  // stored, other case
      {{"--from", "b1"}, {"b2", "C"}},   // not stored
      {{"--from", "c"}, {"C"}},
      {{"--from", "d"}, {}},
      {{"--prefix", "ab"}, {"ABC", "abd", "AbE"}},
      {{"--prefix", "aB"}, {"ABC", "abd", "AbE"}},
      {{"--prefix", "b"}, {"B", "b2"}},
      {{"--prefix", "abx"}, {}},
      {{"--prefix", "0"}, {}},
      {{"--prefix", "ab", "--from", "ABD"}, {"abd", "AbE"}},
      {{"--prefix", "ab", "--from", "a"}, {"ABC", "abd", "AbE"}},
      {{"--prefix", "ab", "--from", "b"}, {}},
      {{"--limit", "2"}, {"AA", "ABC"}},
      {{"--limit", "0"}, {}},
      {{"--limit", "100", "--from", "b"}, {"B", "b2", "C"}},
      {{"--prefix", "a", "--limit", "2"}, {"AA", "ABC"}},
      {{"--reverse", "--limit", "2"}, {"C", "b2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    EXPECT_EQ(keys(c.options), c.expected);
  }
}

TEST_F(ListRangeTest, SecondaryKeyRanges) {
  const struct {
    Args options;
    Lines expected;
  } cases[] = {
      {{"--from", "BLUE"},
       {"Blue\tABC", "blue\tabd", "BLUEISH\tAbE", "bluer\tb2", "green\tB",
        "red\tAA"}},
      {{"--from", "bluea"},
       {"BLUEISH\tAbE", "bluer\tb2", "green\tB", "red\tAA"}},
      {{"--prefix", "bLuE"},
       {"Blue\tABC", "blue\tabd", "BLUEISH\tAbE", "bluer\tb2"}},
      {{"--prefix", "bluei"}, {"BLUEISH\tAbE"}},
      {{"--prefix", "gr", "--limit", "5"}, {"green\tB"}},
      {{"--prefix", "blue", "--from", "bluer", "--limit", "1"}, {"bluer\tb2"}},
      {{"--prefix", "yellow"}, {}},
      {{"--from", "s"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    Args options{"--key-number", "1"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(keys(options), c.expected);
  }
}

TEST_F(ListRangeTest, RangesPrintTheFieldsToo) {
  EXPECT_EQ(run({"list", ds_, "--prefix", "b", "--limit", "1"}),
            Lines({"B\tgreen"}));
}

TEST_F(ListRangeTest, LimitsAreNotNegative) {
  const ToolRun r = ordx({"list", ds_, "--limit", "-1"});
  EXPECT_EQ(r.status, 2) << r;
  EXPECT_EQ(r.out, "") << r;
}

// Backwards, --from starts at the last key equal to KEY or before it and
// --prefix at the last key that starts with TEXT.
TEST_F(ListRangeTest, PrimaryKeyRangesBackwards) {
  const struct {
    Args options;
    Lines expected;
  } cases[] = {
      {{"--from", "b1"}, {"B", "AbE", "abd", "ABC", "AA"}},  // not stored
      {{"--from", "ABD"}, {"abd", "ABC", "AA"}},  // stored, other case
      {{"--from", "0"}, {}},
      {{"--from", "zz"}, {"C", "b2", "B", "AbE", "abd", "ABC", "AA"}},
      {{"--prefix", "ab"}, {"AbE", "abd", "ABC"}},
      {{"--prefix", "B"}, {"b2", "B"}},
      {{"--prefix", "c"}, {"C"}},
      {{"--prefix", "abx"}, {}},
      {{"--prefix", "ab", "--from", "ABD"}, {"abd", "ABC"}},
      {{"--prefix", "ab", "--from", "zz"}, {"AbE", "abd", "ABC"}},
      {{"--prefix", "b", "--from", "a"}, {}},
      {{"--prefix", "a", "--limit", "2"}, {"AbE", "abd"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    Args options{"--reverse"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(keys(options), c.expected);
  }
}

// A secondary value is stored once per record: backwards from a value
// starts at the last record holding it.
TEST_F(ListRangeTest, SecondaryKeyRangesBackwards) {
  const struct {
    Args options;
    Lines expected;
  } cases[] = {
      {{"--from", "BLUE"}, {"blue\tabd", "Blue\tABC"}},
      {{"--from", "bluez"},
       {"bluer\tb2", "BLUEISH\tAbE", "blue\tabd", "Blue\tABC"}},
      {{"--prefix", "bluE"},
       {"bluer\tb2", "BLUEISH\tAbE", "blue\tabd", "Blue\tABC"}},
      {{"--prefix", "r"}, {"red\tAA"}},
      // The longest value a key of 10 bytes holds: no longer value can
      // follow it.
      {{"--from", "bluebluebl"}, {"blue\tabd", "Blue\tABC"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    Args options{"--key-number", "1", "--reverse"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(keys(options), c.expected);
  }
}

}  // namespace
}  // namespace tools::testing
