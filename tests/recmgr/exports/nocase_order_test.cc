// Checks the ground the record model stands on: SQLite's NOCASE
// collation orders keys exactly as the page engine does (A-Z folded, bytes
// above 7Fh unfolded and unsigned, the shorter of two keys first when one
// begins the other), both in comparisons and in a table's ORDER BY.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "recmgr/engine/entry_order.h"
#include "tests/recmgr/support/sqlite_db.h"

namespace recmgr::differential {
namespace {

using recmgr::testing::SqliteDb;

// Reduces any comparison result to -1, 0 or 1, so that engine results of any size can be checked
// against the three values sqlite_order gives.
int sign(int v) { return (v > 0) - (v < 0); }

// The bytes are viewed as uint8_t, so bytes above 7Fh reach compare_keys as 128 to 255 rather than
// as negative chars.
int engine_order(const std::string& a, const std::string& b) {
  return sign(engine::compare_keys(
      std::span(reinterpret_cast<const uint8_t*>(a.data()), a.size()),
      std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size())));
}

class NocaseOrderTest : public ::testing::Test {
 protected:
  // One query gives two 0/1 columns: "less" first, then "equal". For "abc" and "ABC", less is 0
  // and equal is 1, so the result is 0. Because NOCASE is attached to the right operand, SQLite
  // uses that collation for both comparisons.
  int sqlite_order(const std::string& a, const std::string& b) {
    const auto rows = db_.query(
        "SELECT ?1 < ?2 COLLATE NOCASE, ?1 = ?2 COLLATE NOCASE", {a, b});
    EXPECT_EQ(db_.error(), "");
    // 99 can never equal -1, 0 or 1, so a query that does not give exactly one row makes the
    // caller's comparison fail.
    if (rows.size() != 1) return 99;
    return rows[0].number[0] != 0 ? -1 : rows[0].number[1] != 0 ? 0 : 1;
  }

  SqliteDb db_;
};

TEST_F(NocaseOrderTest, EveryPairOfBytesComparesAsEngine) {
  // Covers every ordered pair of nonzero single bytes, 255 × 255 = 65025 queries. Both a<b and b<a
  // are visited, so symmetry is checked too.
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) {
      const std::string x(1, static_cast<char>(a));
      const std::string y(1, static_cast<char>(b));
      // ASSERT stops at the first mismatching pair, so the report is not flooded with the failures
      // that follow from it.
      ASSERT_EQ(sqlite_order(x, y), engine_order(x, y))
          << "bytes " << a << " and " << b;
    }
  }
}

TEST_F(NocaseOrderTest, PrefixesAndHighBytesCompareAsEngine) {
  const struct {
    std::string a;
    std::string b;
    // The expected sign of comparing a with b; the reversed comparison must give its negation.
    int expected;
    const char* note;
  } cases[] = {
      {"ab", "abc", -1, "shorter first"},
      {"ab", "ab\x01", -1, "shorter first, even before 01h"},
      {"AB", "abc", -1, "shorter first, letter case apart"},
      {"abc", "ABC", 0, "case folded"},
      {"\xC4", "\xE4", -1, "no folding above 7Fh"},
      {"z", "\x80", -1, "high bytes above ASCII"},
      {"\xFE\xFF", "\xFF", -1, "FFh highest"},
      {"_", "A", -1, "underscore before letters of either case"},
      {"a\x01z", "a b", -1, "separator below blank"},
      {"smith\x01zz", "SMITHS\x01a", -1, "value before longer value"},
  };
  // Each case is checked three ways: the engine alone, SQLite, and SQLite with the operands
  // swapped. The swap catches a collation that is not antisymmetric.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(engine_order(c.a, c.b), c.expected);
    EXPECT_EQ(sqlite_order(c.a, c.b), c.expected);
    EXPECT_EQ(sqlite_order(c.b, c.a), -c.expected);
  }
}

// Random keys over a small alphabet, so that prefixes and case twins are
// common.
std::string random_key(std::mt19937& rng) {
  // A small alphabet, so case twins, blank, 01h, the 7Fh/80h boundary and the highest bytes meet
  // often.
  static const std::string alphabet = "aAbB \x01\x7F\x80\xC4\xE4\xFE\xFF_z";
  // Lengths of 1 to 6 keep keys short, so one key is often a prefix of another.
  std::uniform_int_distribution<int> length(1, 6);
  // The upper bound is size() - 1 because uniform_int_distribution includes both ends.
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string key;
  for (int n = length(rng); n > 0; --n) key += alphabet[pick(rng)];
  return key;
}

TEST_F(NocaseOrderTest, RandomKeysCompareAndSortAsEngine) {
  // A fixed seed makes any failure repeat, and the trace prints it.
  const uint32_t seed = 20240611;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::vector<std::string> keys;
  for (int i = 0; i < 3000; ++i) keys.push_back(random_key(rng));
  // Only neighbours in generation order are compared: 2999 random pairs.
  for (int i = 0; i + 1 < static_cast<int>(keys.size()); ++i) {
    ASSERT_EQ(sqlite_order(keys[i], keys[i + 1]),
              engine_order(keys[i], keys[i + 1]))
        << ::testing::PrintToString(keys[i]) << " "
        << ::testing::PrintToString(keys[i + 1]);
  }
  // Declaring the collation on the column makes ORDER BY and WHERE comparisons use NOCASE without
  // a COLLATE clause in the query.
  ASSERT_TRUE(db_.exec("CREATE TABLE k(v TEXT COLLATE NOCASE, n INTEGER)"));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    db_.query("INSERT INTO k VALUES (?, ?)",
              {keys[i], static_cast<int64_t>(i)});
  }
  const auto rows = db_.query("SELECT v FROM k ORDER BY v");
  ASSERT_EQ(rows.size(), keys.size());
  // Rows must come out non-decreasing by the engine's order. LE rather than LT lets case twins sit
  // side by side.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_LE(engine_order(rows[i - 1].text[0], rows[i].text[0]), 0)
        << "row " << i;
  }
  // The bound "aB" is a bare parameter, so the column's collation decides the comparison. The
  // count must then equal the number of keys the engine places after "ab".
  const auto above = db_.query("SELECT count(*) FROM k WHERE v > ?", {"aB"});
  const auto expected = std::count_if(keys.begin(), keys.end(), [](auto& k) {
    return engine_order(k, "ab") > 0;
  });
  ASSERT_EQ(above.size(), 1u);
  EXPECT_EQ(above[0].number[0], expected) << "a column compares by NOCASE";
}

}  // namespace
}  // namespace recmgr::differential
