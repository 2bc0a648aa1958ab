// Tests of a listing that a failure stops part way (`ordx list`, `ordx
// export` on a dataset with a damaged page): it never ends with status 0
// short of the whole listing, and its message names the last key reached.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "recmgr/format/page_format.h"
#include "tests/tools/tool_runner.h"

namespace tools::testing {
namespace {

constexpr std::size_t kPageSize = 2048;  // every dataset ODXCREATE makes
constexpr int kRecords = 60;             // three data pages: 0, 1 and 2

class WalkFailureTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ds_ = dataset();
    ASSERT_EQ(
        ordx({"create", ds_, "--key-length", "10", "--layout", "X6$,$"}).status,
        0);
    for (int i = 0; i < kRecords; ++i) {
      const std::string n = std::to_string(1000 + i);
      const ToolRun r =
          ordx({"put", ds_, "key" + n, "g" + std::to_string(i % 7),
                "the record of key " + n + ", padded out"});
      ASSERT_EQ(r.status, 0) << r;
    }
    whole_ = ordx({"list", ds_, "--keys-only"}).out;
    ASSERT_EQ(lines_of(whole_).size(), static_cast<std::size_t>(kRecords));
  }

  // Overwrites the used length of physical data page `page` (from 0) with
  // a value no page can have.
  void damage_page(std::size_t page) {
    Bytes data = read_file(file('D'));
    const std::size_t at = page * kPageSize + recmgr::format::kUsedLengthOffset;
    ASSERT_LT(at + 1, data.size());
    data[at] = 0xFF;
    data[at + 1] = 0x7F;
    write_file(file('D'), data);
  }

  std::string ds_;
  std::string whole_;
};

// A run whose output is shorter than the whole listing must fail, and say
// after which key it stopped: the last one it printed.
void expect_whole_or_failed(const ToolRun& r, std::size_t whole_lines,
                            int& stopped_part_way) {
  const std::vector<std::string> lines = lines_of(r.out);
  if (r.status == 0) {
    EXPECT_EQ(lines.size(), whole_lines) << r;
    return;
  }
  EXPECT_EQ(r.status, 3) << r;
  if (lines.empty()) return;
  ++stopped_part_way;
  // The key is the first column: up to a tab (list) or a comma (export).
  const std::string& last = lines.back();
  const std::string key = last.substr(0, last.find_first_of("\t,"));
  EXPECT_NE(r.err.find("the walk stopped after '" + key + "' (" +
                       std::to_string(lines.size()) + " key(s) read)"),
            std::string::npos)
      << r;
}

TEST_F(WalkFailureTest, AListingCutShortNeverEndsWithStatusZero) {
  int stopped_part_way = 0;
  for (std::size_t page = 0; page < 3; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const Bytes original = read_file(file('D'));
    damage_page(page);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"list", ds_, "--keys-only"},
          std::vector<std::string>{"list", ds_, "--reverse"},
          std::vector<std::string>{"export", ds_}}) {
      SCOPED_TRACE(options[0] + " " + options.back());
      expect_whole_or_failed(ordx(options), kRecords, stopped_part_way);
    }
    write_file(file('D'), original);
  }
  // The damage must have cut some listing short, or this tested nothing.
  EXPECT_GT(stopped_part_way, 0);
}

}  // namespace
}  // namespace tools::testing
