// The end-to-end runs of ordx: the demo of scripts/ordx (the customers of
// examples/customers.csv imported and looked at), each of its outputs
// checked against what the CSV file holds; and a few hundred records under
// keys of mixed case, punctuation and bytes above 7Fh stored one process at
// a time, then walked forwards, backwards and by a secondary key, against
// the order the keys are sorted into here (A-Z as a-z, bytes unsigned, a
// prefix first).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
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

// One customer of examples/customers.csv.
struct Customer {
  std::string code, name, city, balance;
};

// The rows of examples/customers.csv by code (no field there is quoted).
std::map<std::string, Customer> read_customers() {
  std::ifstream in(std::string(ORDX_SOURCE_DIR) + "/examples/customers.csv");
  std::map<std::string, Customer> customers;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) f.push_back(cell);
    if (f.size() == 4) customers[f[0]] = {f[0], f[1], f[2], f[3]};
  }
  return customers;
}

// The output of the demo cut at its "$ ordx ..." lines: each command line
// (without "$ ") with the lines it printed.
std::map<std::string, std::vector<std::string>> demo_sections(
    const std::string& out) {
  std::map<std::string, std::vector<std::string>> sections;
  std::string current;
  for (const std::string& line : lines_of(out)) {
    if (line.rfind("$ ordx ", 0) == 0) {
      current = line.substr(2);
      sections[current];
    } else if (!line.empty() && !current.empty()) {
      sections[current].push_back(line);
    }
  }
  return sections;
}

// The balance as ordx prints currency: four decimals.
std::string currency(const std::string& balance) { return balance + "00"; }

std::string listed(const Customer& c) {
  return c.code + "\t" + c.name + "\t" + c.city + "\t" + currency(c.balance);
}

TEST_F(ToolDemoTest, MainDemoShowsTheSampleCustomers) {
  const std::map<std::string, Customer> customers = read_customers();
  ASSERT_EQ(customers.size(), 3000u);
  const std::string command =
      std::string("ORDX_TOOL='") + ORDX_TOOL_PATH + "' '" + ORDX_SOURCE_DIR +
      "/scripts/ordx' >'" + path("demo.out") + "' 2>'" + path("demo.err") + "'";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << raw;
  ASSERT_EQ(WEXITSTATUS(raw), 0) << read_text("demo.err");
  auto s = demo_sections(read_text("demo.out"));
  SCOPED_TRACE(read_text("demo.out"));

  EXPECT_EQ(s["ordx import customers customers.csv --header"],
            std::vector<std::string>{"3000 row(s) stored, 0 refused"});
  const auto& info = s["ordx info customers"];
  EXPECT_NE(std::find(info.begin(), info.end(), "records\t3000"), info.end());
  EXPECT_NE(std::find(info.begin(), info.end(), "layout\tX24$,X16$,@"),
            info.end());
  const auto& stat = s["ordx stat customers"];
  EXPECT_NE(std::find(stat.begin(), stat.end(), "entries\t9000"), stat.end());

  EXPECT_EQ(s["ordx get customers C47189"],
            std::vector<std::string>{listed(customers.at("C47189"))});

  // The first five customers of a town starting with "Frostw", by city
  // then code, as the secondary index orders them.
  std::vector<std::string> frost;
  for (const auto& [code, c] : customers) {
    if (c.city.rfind("Frostw", 0) == 0) {
      frost.push_back(c.city + "\t" + listed(c));
    }
  }
  std::sort(frost.begin(), frost.end());
  frost.resize(std::min<std::size_t>(frost.size(), 5));
  EXPECT_EQ(s["ordx list customers --key-number 2 --prefix Frostw --limit 5"],
            frost);

  std::vector<std::string> named;  // names starting with Ala, then codes
  for (const auto& [code, c] : customers) {
    if (c.name.rfind("Ala", 0) == 0) named.push_back(c.name + "\t" + code);
  }
  std::sort(named.begin(), named.end());
  named.resize(std::min<std::size_t>(named.size(), 5));
  EXPECT_EQ(s["ordx list customers --key-number 1 --prefix Ala --keys-only "
              "--limit 5"],
            named);

  std::vector<std::string> below;  // the three last codes before C2
  for (auto it = customers.lower_bound("C2");
       it != customers.begin() && below.size() < 3;) {
    --it;
    below.push_back(listed(it->second));
  }
  EXPECT_EQ(s["ordx list customers --reverse --from C2 --limit 3"], below);

  const auto& json = s["ordx export customers --format json | head -n 3"];
  ASSERT_EQ(json.size(), 3u);
  auto first = customers.begin();
  for (const std::string& line : json) {
    const auto object = nlohmann::json::parse(line);
    const Customer& c = (first++)->second;
    EXPECT_EQ(object.at("key"), c.code);
    EXPECT_EQ(object.at("field1"), c.name);
    EXPECT_EQ(object.at("field2"), c.city);
    EXPECT_EQ(object.at("field3"), currency(c.balance));
  }
  EXPECT_EQ(s["ordx check customers"], std::vector<std::string>{"sound"});
}

}  // namespace
}  // namespace tools::testing
