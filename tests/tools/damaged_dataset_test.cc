// Tests of ordx on damaged datasets: `ordx check` names the damage and
// exits with 1, and no other command crashes or hangs on it; each command
// exits with a status of its own (0, 1 or 3).
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "recmgr/format/first_key_format.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/page_format.h"
#include "tests/tools/tool_runner.h"

namespace tools::testing {
namespace {

constexpr std::size_t kPageSize = 2048;  // every dataset ODXCREATE makes
constexpr int kRecords = 60;             // enough for three pages

class ToolDamagedDatasetTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    const std::string ds = dataset();
    ASSERT_EQ(
        ordx({"create", ds, "--key-length", "10", "--layout", "X6$,$"}).status,
        0);
    for (int i = 0; i < kRecords; ++i) {
      const std::string n = std::to_string(1000 + i);
      const ToolRun r = ordx({"put", ds, "key" + n, "g" + std::to_string(i % 7),
                              "the record of key " + n + ", padded out"});
      ASSERT_EQ(r.status, 0) << r;
    }
    const ToolRun info = ordx({"info", ds});
    ASSERT_NE(info.out.find("pages in use\t3\n"), std::string::npos) << info;
  }

  // Every command but check on the damaged dataset: none may crash, hang
  // or take the damage for a usage error.
  void expect_no_command_crashes() {
    const std::string ds = dataset();
    const std::vector<std::vector<std::string>> commands = {
        {"list", ds},
        {"list", ds, "--reverse"},
        {"list", ds, "--key-number", "1"},
        {"get", ds, "key1030"},
        {"get", ds, "g3", "--key-number", "1"},
        {"info", ds},
        {"notes", ds},
        {"put", ds, "key1030", "g9", "replaced"},
        {"delete", ds, "key1040"},
        {"put", ds, "new", "g1", std::string(600, 'n')},
    };
    for (const auto& args : commands) {
      SCOPED_TRACE(args[0] + " " + args.back());
      const ToolRun r = ordx(args);
      EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 3) << r;
      if (r.status != 0) {
        EXPECT_NE(r.err.find("ordx: "), std::string::npos) << r;
      }
    }
  }
};

TEST_F(ToolDamagedDatasetTest, CheckNamesEachDamageAndExitsWithOne) {
  const struct {
    char letter;       // the file damaged
    std::size_t at;    // the byte flipped
    const char* kind;  // the finding expected
  } cases[] = {
      {'D', recmgr::format::kPageReservedOffset, "page-dirty"},
      {'D', kPageSize + recmgr::format::kUsedLengthOffset, "page-invalid"},
      {'M', recmgr::format::kSignatureOffset, "header-field"},
      {'M', recmgr::format::kKeyCountOffset, "key-count"},
      {'F', recmgr::format::kSlotKeyOffset, "first-key-slot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::vector<Bytes> sound = {
        read_file(file('D')), read_file(file('F')), read_file(file('M'))};
    const std::string path = file(c.letter);
    Bytes damaged = read_file(path);
    ASSERT_LT(c.at, damaged.size());
    damaged[c.at] ^= 0x5A;
    write_file(path, damaged);

    const ToolRun check = ordx({"check", dataset()});
    EXPECT_EQ(check.status, 1) << check;
    EXPECT_NE(check.out.find(std::string(c.kind) + "\t"), std::string::npos)
        << check;
    EXPECT_NE(check.out.find(" finding(s)\n"), std::string::npos) << check;
    expect_no_command_crashes();

    // The commands may have changed any file: the next case starts sound.
    write_file(file('D'), sound[0]);
    write_file(file('F'), sound[1]);
    write_file(file('M'), sound[2]);
    const ToolRun again = ordx({"check", dataset()});
    EXPECT_EQ(again.status, 0) << again;
  }
}

TEST_F(ToolDamagedDatasetTest, TruncatedDataFileIsAFileLengthFinding) {
  const std::string path = file('D');
  Bytes data = read_file(path);
  data.resize(data.size() - kPageSize / 2);
  write_file(path, data);
  const ToolRun check = ordx({"check", dataset()});
  EXPECT_EQ(check.status, 1) << check;
  EXPECT_NE(check.out.find("file-length\t"), std::string::npos) << check;
  expect_no_command_crashes();
}

// A dataset whose data file is there but its map file is not: a finding.
// (No dataset at all is none: see check_records_test.cc.)
TEST_F(ToolDamagedDatasetTest, MissingMapFileIsAFinding) {
  std::filesystem::remove(file('M'));
  const ToolRun check = ordx({"check", dataset()});
  EXPECT_EQ(check.status, 1) << check;
  EXPECT_NE(check.out.find("file-unreadable\t"), std::string::npos) << check;
}

}  // namespace
}  // namespace tools::testing
