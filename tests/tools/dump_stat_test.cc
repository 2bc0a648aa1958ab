// Tests of `ordx dump` and `ordx stat`: both read a closed dataset's files
// straight by their formats, so they show what a small dataset made by the
// tool holds, and on damaged copies they say what cannot be read without
// crashing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "recmgr/format/header_format.h"
#include "tests/tools/tool_runner.h"

namespace tools::testing {
namespace {

constexpr std::size_t kPageSize = 2048;  // every dataset ODXCREATE makes
// A value longer than one entry may be: the record is stored in fragments.
const std::string kLongValue(1500, 'x');

class ToolDumpStatTest : public ToolTest {
 protected:
  // Two records with a secondary key on the first field, one of them in two
  // fragments, and a note.
  void SetUp() override {
    ToolTest::SetUp();
    const std::string ds = dataset();
    const std::vector<std::vector<std::string>> steps = {
        {"create", ds, "--key-length", "8", "--layout", "X10$,$"},
        {"put", ds, "b200", "blue", kLongValue},
        {"put", ds, "a100", "red", "small"},
        {"note", ds, "colour", "green"},
    };
    for (const auto& args : steps) {
      const ToolRun r = ordx(args);
      ASSERT_EQ(r.status, 0) << r;
    }
  }

  // The output lines of `ordx dump` that start with `section`.
  static std::vector<std::string> section(const ToolRun& run,
                                          const std::string& section) {
    std::vector<std::string> found;
    for (const std::string& line : lines_of(run.out)) {
      if (line.rfind(section + "\t", 0) == 0) found.push_back(line);
    }
    return found;
  }

  static bool has_line(const ToolRun& run, const std::string& line) {
    const std::vector<std::string> lines = lines_of(run.out);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST_F(ToolDumpStatTest, DumpShowsHeaderMapSlotsEntriesAndNotes) {
  const ToolRun dump = ordx({"dump", dataset()});
  ASSERT_EQ(dump.status, 0) << dump;
  EXPECT_EQ(dump.err, "");
  EXPECT_TRUE(has_line(dump, "header\tsignature\tORDEX20\\x00")) << dump;
  EXPECT_TRUE(has_line(dump, "header\tpageSize\t2048")) << dump;
  EXPECT_TRUE(has_line(dump, "header\trecordCount\t2")) << dump;
  // Two primary and two secondary keys.
  EXPECT_TRUE(has_line(dump, "header\tkeyCount\t4")) << dump;
  EXPECT_EQ(section(dump, "map"), std::vector<std::string>{"map\t1\t1\t0"});
  ASSERT_EQ(section(dump, "slot").size(), 1u) << dump;
  ASSERT_EQ(section(dump, "page").size(), 1u) << dump;
  EXPECT_EQ(section(dump, "page")[0].rfind("page\t1\t1\t", 0), 0u) << dump;

  // b200's record in two fragments, 1 then -2, their data adding up to the
  // value and the lengths of the two fields; a100's in one.
  std::vector<std::string> b200;
  std::vector<std::string> a100;
  for (const std::string& line : section(dump, "entry")) {
    if (line.find("b200\t") != std::string::npos &&
        line.find("blue") == std::string::npos) {
      b200.push_back(line);
    }
    if (line.find("a100\t") != std::string::npos &&
        line.find("red") == std::string::npos) {
      a100.push_back(line);
    }
  }
  ASSERT_EQ(b200.size(), 2u) << dump;
  EXPECT_NE(b200[0].find("\t1\t"), std::string::npos) << b200[0];
  EXPECT_NE(b200[1].find("\t-2\t"), std::string::npos) << b200[1];
  ASSERT_EQ(a100.size(), 1u) << dump;
  EXPECT_NE(a100[0].find("\t-1\t"), std::string::npos) << a100[0];
  // Each secondary key has its entry, naming the primary key.
  EXPECT_EQ(section(dump, "entry").size(), 5u) << dump;

  EXPECT_TRUE(has_line(dump, "note\tcolour\tgreen")) << dump;
  EXPECT_EQ(section(dump, "note").size(), 2u) << dump;  // and the layout
  EXPECT_EQ(section(dump, "problem"), std::vector<std::string>{}) << dump;
}

TEST_F(ToolDumpStatTest, DumpReadsADatasetTheLibraryRefusesToOpen) {
  Bytes map = read_file(file('M'));
  map[recmgr::format::kSignatureOffset] = 'X';
  write_file(file('M'), map);
  const ToolRun info = ordx({"info", dataset()});
  ASSERT_NE(info.status, 0) << info;
  const ToolRun dump = ordx({"dump", dataset()});
  EXPECT_EQ(dump.status, 0) << dump;
  EXPECT_TRUE(has_line(dump, "header\tsignature\tXRDEX20\\x00")) << dump;
  EXPECT_EQ(section(dump, "entry").size(), 5u) << dump;
  EXPECT_TRUE(has_line(dump, "note\tcolour\tgreen")) << dump;
}

TEST_F(ToolDumpStatTest, StatCountsRecordsFragmentsFillAndNotes) {
  const ToolRun stat = ordx({"stat", dataset()});
  ASSERT_EQ(stat.status, 0) << stat;
  EXPECT_EQ(stat.err, "");
  const std::vector<std::string> expected = {
      "page size\t2048",
      "pages in use\t1",
      "free slots\t0",
      "data file pages\t1",
      "pages read\t1",
      "entries\t5",
      // Two primary and two secondary keys; b200's record in two fragments.
      "records\t4",
      "fragments min\t1",
      "fragments mean\t1.25",
      "fragments max\t2",
      "notes\t2",
      "notes capacity\t1012",
  };
  for (const std::string& line : expected) {
    EXPECT_TRUE(has_line(stat, line)) << line << "\n" << stat;
  }
  // The long value, the 4-byte field and a length word per field at least.
  bool largest = false;
  for (const std::string& line : section(stat, "largest record")) {
    largest = line.rfind("largest record\t\\xFEb200\t", 0) == 0 &&
              std::stoul(line.substr(line.rfind('\t') + 1)) > kLongValue.size();
  }
  EXPECT_TRUE(largest) << stat;
  // The one page is between 70 % and 80 % full (1589 of 2048 bytes).
  const std::vector<std::string> fill = section(stat, "fill");
  ASSERT_EQ(fill.size(), 10u) << stat;
  for (std::size_t i = 0; i < fill.size(); ++i) {
    EXPECT_EQ(fill[i].back(), i == 7 ? '1' : '0') << fill[i];
  }
}

TEST_F(ToolDumpStatTest, StatOfManyPagesCountsEveryRecordOnce) {
  const std::string ds = dataset("many");
  ASSERT_EQ(ordx({"create", ds}).status, 0);
  constexpr int kRecords = 40;
  for (int i = 0; i < kRecords; ++i) {
    const ToolRun r = ordx({"put", ds, "k" + std::to_string(100 + i),
                            std::string(i % 3 == 0 ? 1200 : 90, 'v')});
    ASSERT_EQ(r.status, 0) << r;
  }
  const ToolRun stat = ordx({"stat", ds});
  ASSERT_EQ(stat.status, 0) << stat;
  EXPECT_TRUE(has_line(stat, "records\t40")) << stat;
  EXPECT_TRUE(has_line(stat, "fragments min\t1")) << stat;
  EXPECT_TRUE(has_line(stat, "fragments max\t2")) << stat;
  const ToolRun check = ordx({"check", ds});
  EXPECT_EQ(check.status, 0) << check;
}

// What a damaged copy does to the two commands: each case damages the
// sound dataset's files and names a problem line the dump must give.
struct Damage {
  const char* name;
  char letter;             // the file damaged
  std::size_t keep;        // its length afterwards (0: removed)
  std::size_t garbage_at;  // where 0xA5 bytes overwrite it (with keep)
  std::size_t garbage_len;
  const char* problem;  // part of the dump's problem line
};

TEST_F(ToolDumpStatTest, DamagedCopiesGiveProblemsNeverACrash) {
  const std::size_t map_length = read_file(file('M')).size();
  const Damage cases[] = {
      {"map file cut inside the header", 'M', 500, 0, 0,
       "less than the header"},
      {"map file cut inside the map", 'M', map_length - 2, 0, 0,
       "the page map ends"},
      {"map file empty", 'M', 1, 0, 0, "less than the header"},
      {"garbage in a page", 'D', kPageSize, 4, 64, "entry at offset 4"},
      {"garbage over a whole page", 'D', kPageSize, 0, kPageSize, ""},
      {"data file cut", 'D', kPageSize / 2, 0, 0, "cannot be read"},
      {"first-key file missing", 'F', 0, 0, 0, "does not exist"},
      {"first-key file cut", 'F', 5, 0, 0, "ends before the slot"},
  };
  const std::vector<Bytes> sound = {read_file(file('D')), read_file(file('F')),
                                    read_file(file('M'))};
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(c.letter);
    if (c.keep == 0) {
      std::filesystem::remove(path);
    } else {
      Bytes bytes = read_file(path);
      bytes.resize(c.keep);
      for (std::size_t i = c.garbage_at;
           i < c.garbage_at + c.garbage_len && i < bytes.size(); ++i) {
        bytes[i] = 0xA5;
      }
      write_file(path, bytes);
    }
    for (const char* command : {"dump", "stat"}) {
      SCOPED_TRACE(command);
      const ToolRun run = ordx({command, dataset()});
      EXPECT_EQ(run.status, 1) << run;
      bool named = false;
      for (const std::string& line : section(run, "problem")) {
        named |= line.find(c.problem) != std::string::npos;
      }
      EXPECT_TRUE(named) << run;
    }

    write_file(file('D'), sound[0]);
    write_file(file('F'), sound[1]);
    write_file(file('M'), sound[2]);
  }
}

}  // namespace
}  // namespace tools::testing
