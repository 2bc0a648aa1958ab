// Tests of how ordx explains a key or secondary key value the record
// manager refuses, on every command that hands one over: the limit of that
// key is stated, and a command line's value is a usage error (status 2),
// an imported row a refused row (status 1).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace tools::testing {
namespace {

constexpr const char* kKeyTooLong =
    "the key is 10 bytes long; the dataset's keys hold at most 6 bytes "
    "[ORD_INVALID_KEY (6)]";
constexpr const char* kValueTooLong =
    "is 6 bytes long; the dataset's secondary key holds at most 4 bytes";

class KeyRefusalTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ds_ = dataset();
    ASSERT_EQ(
        ordx({"create", ds_, "--key-length", "6", "--layout", "X4$,%"}).status,
        0);
    ASSERT_EQ(ordx({"put", ds_, "k1", "ab", "1"}).status, 0);
  }

  std::string ds_;
};

TEST_F(KeyRefusalTest, CommandLineKeysStateTheLimit) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"put", ds_, "toolongkey", "ab", "1"}, kKeyTooLong},
      {{"put", ds_, "k2", "abcdef", "1"}, kValueTooLong},
      {{"get", ds_, "toolongkey"}, kKeyTooLong},
      {{"delete", ds_, "toolongkey"}, kKeyTooLong},
      {{"list", ds_, "--from", "toolongkey"}, kKeyTooLong},
      {{"list", ds_, "--key-number", "1", "--prefix", "abcdef"}, kValueTooLong},
      {{"get", ds_, "abcdef", "--key-number", "1"}, kValueTooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[2]);
    const ToolRun r = ordx(c.args);
    EXPECT_EQ(r.status, 2) << r;
    EXPECT_EQ(r.out, "") << r;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r;
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r;
  }
}

TEST_F(KeyRefusalTest, ImportedRowsStateTheLimit) {
  const std::string csv = "toolongkey,ab,1\nk2,abcdef,2\nk3,abc,3\n";
  write_file("rows.csv", Bytes(csv.begin(), csv.end()));
  const ToolRun r = ordx({"import", ds_, path("rows.csv")});
  EXPECT_EQ(r.status, 1) << r;
  const std::vector<std::string> err = lines_of(r.err);
  ASSERT_EQ(err.size(), 2u) << r;
  EXPECT_EQ(err[0],
            std::string("ordx: line 1: key 'toolongkey': ") + kKeyTooLong);
  EXPECT_EQ(
      err[1].rfind("ordx: line 2: key 'k2': value 1 (a secondary key) ", 0), 0u)
      << err[1];
  EXPECT_NE(err[1].find(kValueTooLong), std::string::npos) << err[1];
  EXPECT_EQ(r.out, "1 row(s) stored, 2 refused\n");
}

}  // namespace
}  // namespace tools::testing
