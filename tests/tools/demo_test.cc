// The end-to-end run of ordx: a few hundred records under keys of mixed
// case, punctuation and bytes above 7Fh stored one process at a time, then
// walked forwards, backwards and by a secondary key, against the order the
// keys are sorted into here (A-Z as a-z, bytes unsigned, a prefix first).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace tools::testing {
namespace {

constexpr int kRecords = 200;
constexpr unsigned kSeed = 20240611;

// Characters the keys are made of: letters of both cases, bytes that lie
// between the two alphabets or above 7Fh, and a few that sort before them.
const std::string kKeyBytes = "ABCXYZabcxyz_[`^09.~\x80\xC3\xE9\xFF";

struct Record {
  std::string key;
  std::string group;  // the secondary key
  std::string text;
};

std::string folded(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// kRecords records with keys unique without regard to case. Some keys are
// prefixes of others.
std::vector<Record> make_records(std::mt19937& rng) {
  std::uniform_int_distribution<std::size_t> byte(0, kKeyBytes.size() - 1);
  std::uniform_int_distribution<int> length(1, 6);
  std::set<std::string> taken;
  std::vector<Record> records;
  while (records.size() < kRecords) {
    std::string key;
    for (int i = length(rng); i > 0; --i) key += kKeyBytes[byte(rng)];
    if (!taken.insert(folded(key)).second) continue;
    const std::size_t n = records.size();
    records.push_back({key,
                       (n % 3 == 0 ? "Grp" : "grp") + std::to_string(n % 5),
                       "record " + std::to_string(n)});
  }
  return records;
}

std::string line_of(const std::vector<std::string>& columns) {
  std::string line;
  for (const std::string& c : columns) {
    line += (line.empty() ? "" : "\t") + escaped(c);
  }
  return line;
}

using ToolDemoTest = ToolTest;

TEST_F(ToolDemoTest, HundredsOfRecordsWalkInKeyOrder) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  std::mt19937 rng(kSeed);
  const std::vector<Record> records = make_records(rng);
  const std::string ds = dataset();
  ASSERT_EQ(ordx({"create", ds, "--layout", "X8$,$"}).status, 0);
  for (const Record& r : records) {
    // "--" lets keys that begin with '-' or '~' through as they are.
    const ToolRun put = ordx({"put", "--", ds, r.key, r.group, r.text});
    ASSERT_EQ(put.status, 0) << put;
  }

  std::vector<Record> by_key = records;
  std::sort(by_key.begin(), by_key.end(), [](const Record& a, const Record& b) {
    return key_less(a.key, b.key);
  });
  std::vector<std::string> forwards;
  for (const Record& r : by_key)
    forwards.push_back(line_of({r.key, r.group, r.text}));
  EXPECT_EQ(lines_of(ordx({"list", ds}).out), forwards);
  std::vector<std::string> backwards(forwards.rbegin(), forwards.rend());
  EXPECT_EQ(lines_of(ordx({"list", ds, "--reverse"}).out), backwards);

  // The secondary index orders by value, then by primary key.
  std::vector<Record> by_group = records;
  std::sort(by_group.begin(), by_group.end(),
            [](const Record& a, const Record& b) {
              if (key_less(a.group, b.group) || key_less(b.group, a.group)) {
                return key_less(a.group, b.group);
              }
              return key_less(a.key, b.key);
            });
  std::vector<std::string> grouped;
  for (const Record& r : by_group) grouped.push_back(line_of({r.group, r.key}));
  EXPECT_EQ(
      lines_of(ordx({"list", ds, "--key-number", "1", "--keys-only"}).out),
      grouped);

  const ToolRun info = ordx({"info", ds});
  EXPECT_NE(info.out.find("records\t" + std::to_string(kRecords) + "\n"),
            std::string::npos)
      << info;
  const ToolRun check = ordx({"check", ds});
  EXPECT_EQ(check.status, 0) << check;
}

}  // namespace
}  // namespace tools::testing
