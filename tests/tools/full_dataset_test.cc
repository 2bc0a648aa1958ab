// Tests of ordx at a full dataset (every one of its 16,379 page slots in
// use): `ordx import` stops at the row that needs a page, keeps and flushes
// the rows before it, and says where it stopped and what to do; `ordx put`
// says the dataset is full, whether the record or a secondary key needed
// the page.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace tools::testing {
namespace {

using Lines = std::vector<std::string>;

// A secondary key of up to 12 bytes, then the record's bulk.
constexpr const char* kLayout = "X12$,$";
// More rows than 16 MiB of 1024-byte pages holds.
constexpr int kRows = 60000;

std::string numbered(const char* prefix, int n) {
  char text[16];
  (void)std::snprintf(text, sizeof text, "%s%06d", prefix, n);
  return text;
}

// The n-th row's key: scrambled, so pages of primary keys are split in
// their middle and keep room. Its secondary value ascends, so every page
// of the index but the last fills until no further index key fits.
std::string key_for(int n) { return numbered("key-", (n * 7919) % 1000000); }

class FullDatasetTest : public ToolTest {
 protected:
  // Creates a dataset of 1024-byte pages and imports the fill into it,
  // then rows of small records that would still fit. Returns the import's
  // run; `stored` is the count it printed.
  ToolRun fill(int& stored) {
    const ToolRun created = ordx({"create", dataset(), "--page-size", "1024",
                                  "--key-length", "16", "--layout", kLayout});
    EXPECT_EQ(created.status, 0) << created;
    std::string csv;
    for (int n = 0; n < kRows; ++n) {
      csv += key_for(n) + "," + numbered("v", n) + "," +
             std::string(150 + n % 100, static_cast<char>('a' + n % 26)) + "\n";
    }
    for (int n = 0; n < 10; ++n) csv += numbered("tiny-", n) + ",,t\n";
    csv_ = write_text("rows.csv", csv);
    const ToolRun r = ordx({"import", dataset(), csv_});
    stored = -1;
    (void)std::sscanf(r.out.c_str(), "%d row(s) stored", &stored);
    return r;
  }

  // The advice lines of every message about this dataset being full.
  Lines advice(const std::string& after_compact, const std::string& goal,
               const Lines& reload) const {
    Lines lines{
        "ordx: to go on, compact the dataset and " + after_compact + ":",
        "ordx:   ordx compact " + dataset(),
        "ordx: or make a dataset of larger pages and " + goal + ":",
        "ordx:   ordx create NEW --page-size 32768 --key-length 16 "
        "--layout 'X12$,$'"};
    for (const std::string& line : reload) lines.push_back("ordx:   " + line);
    return lines;
  }

  std::string csv_;
};

constexpr const char* kFull =
    "the dataset is full: it holds at most 16,379 pages of 1024 bytes (16 "
    "MiB), ";
constexpr const char* kRecordNeedsPages =
    "and the record needs more pages than are left";
constexpr const char* kIndexKeyNeedsPage =
    "and the record fits but an index key of its secondary keys needs a page "
    "more than are left";

TEST_F(FullDatasetTest, ImportStopsAtTheRowThatNeedsAPageAndKeepsTheRest) {
  int stored = 0;
  const ToolRun r = fill(stored);
  ASSERT_GT(stored, 1000) << r;
  ASSERT_LT(stored, kRows) << r;
  EXPECT_EQ(r.status, 3) << r;
  EXPECT_EQ(r.out, std::to_string(stored) + " row(s) stored, 0 refused\n");
  // One row a line: the row that met the wall is on the line after the
  // last row stored. Its record or its index key needed the page.
  const std::string line = std::to_string(stored + 1);
  Lines err = lines_of(r.err);
  ASSERT_EQ(err.size(), 7u) << r;
  const std::string head = "ordx: line " + line + ": " + kFull;
  EXPECT_TRUE(err[0] == head + kRecordNeedsPages + " [ORD_DISK_FULL (11)]" ||
              err[0] == head + kIndexKeyNeedsPage + " [code 348]")
      << err[0];
  EXPECT_EQ(err[1], "ordx: import stopped at line " + line + " with " +
                        std::to_string(stored) +
                        " row(s) stored; neither that row nor any after it "
                        "was stored");
  EXPECT_EQ(Lines(err.begin() + 2, err.end()),
            advice("run the same import again", "import the whole file into it",
                   {"ordx import NEW " + csv_}));

  // The rows before it are stored and flushed, the sound dataset holds
  // nothing else: not even the small rows at the end, which would fit.
  const ToolRun info = ordx({"info", dataset(), "--json"});
  EXPECT_NE(info.out.find("\"records\":" + std::to_string(stored) + ","),
            std::string::npos)
      << info;
  for (const int n : {0, stored / 2, stored - 1}) {
    EXPECT_EQ(ordx({"get", dataset(), key_for(n)}).status, 0) << n;
  }
  EXPECT_EQ(ordx({"get", dataset(), key_for(stored)}).status, 1);
  EXPECT_EQ(ordx({"get", dataset(), "tiny-000009"}).status, 1);
  const ToolRun check = ordx({"check", dataset()});
  EXPECT_EQ(check.status, 0) << check;
  EXPECT_EQ(check.out, "sound\n");
}

// A put that needs a page of the full dataset, for its record or for an
// index key of a secondary key, says that the dataset is full and stores
// nothing.
TEST_F(FullDatasetTest, PutSaysTheDatasetIsFullForTheRecordOrAnIndexKey) {
  int stored = 0;
  ASSERT_EQ(fill(stored).status, 3);
  const struct {
    const char* what;
    std::string value;
    std::string bulk;
    std::string reason;
  } cases[] = {
      {"a record longer than any page with room", "", std::string(5000, 'z'),
       std::string(kFull) + kRecordNeedsPages + ", so nothing was stored " +
           "[ORD_DISK_FULL (11)]"},
      // A short record fits beside the primary keys; its index key sorts
      // first, into a full page of the index.
      {"an index key that sorts before all others", std::string(12, 'a'), "s",
       std::string(kFull) + kIndexKeyNeedsPage +
           ", so nothing was stored [code 348]"},
  };
  const Lines more =
      advice("try again", "move the records into it",
             {"ordx export " + dataset() + " --with-notes > rows.csv",
              "ordx import NEW rows.csv --with-notes"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Keys beside stored ones, one after another, until one lands where
    // the case needs it: every put before is refused as well.
    Lines err;
    std::string key;
    for (int n = 0; n < 20; ++n) {
      key = key_for(n) + "x";
      const ToolRun r = ordx({"put", dataset(), key, c.value, c.bulk});
      ASSERT_EQ(r.status, 3) << r;
      err = lines_of(r.err);
      ASSERT_FALSE(err.empty()) << r;
      if (err[0] == "ordx: cannot put '" + key + "': " + c.reason) break;
    }
    Lines expected{"ordx: cannot put '" + key + "': " + c.reason};
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(err, expected);
    EXPECT_EQ(ordx({"get", dataset(), key}).status, 1);
  }
  const ToolRun check = ordx({"check", dataset()});
  EXPECT_EQ(check.out, "sound\n") << check;
}

}  // namespace
}  // namespace tools::testing
