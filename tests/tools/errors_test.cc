// Tests of how ordx fails: the return code's name on stderr, nothing on
// stdout, and the exit status (1 not found, 2 usage, 3 other failures),
// with the dataset left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace tools::testing {
namespace {

// Each test starts from one dataset holding exactly the records alpha and beta, with 10-byte keys
// and a layout whose first field is a secondary key and whose second field takes 16-bit integers
// (the 40000 case is refused for it). The check after the failure cases relies on these two
// records being all there is.
class ToolErrorsTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    const std::string ds = dataset();
    // A failed step is a fatal failure inside SetUp, so gtest skips the test body instead of
    // running the cases against a half-built dataset.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{
             {"create", ds, "--key-length", "10", "--layout", "X10$,%"},
             {"put", ds, "alpha", "one", "1"},
             {"put", ds, "beta", "two", "2"}}) {
      const ToolRun r = ordx(args);
      ASSERT_EQ(r.status, 0) << r;
    }
  }
};

// Each case gives the arguments, the exit status expected (1 not found, 2 usage, 3 other failures)
// and a piece of stderr that must appear. Several cases aim at an edge: a key byte of 01h, a key
// of 15 bytes against a limit of 10, an empty key, a secondary-key value of 13 bytes, key-length
// 253 against a maximum of 252, and 40000 in a 16-bit field.
TEST_F(ToolErrorsTest, FailuresGiveTheCodeNameAndTheirStatus) {
  const std::string ds = dataset();
  const std::string missing = dataset("missing");
  const struct {
    std::vector<std::string> args;
    int status;
    // Matched as a substring, so a case can pin a whole sentence or just the option it names.
    const char* message;  // a part of stderr
  } cases[] = {
      {{"list", missing}, 3, "there is no dataset there (no file "},
      {{"kill", missing}, 3, "ORD_DOS_ERROR (13)"},
      {{"get", ds, "gamma"}, 1, "ORD_NOT_FOUND (1)"},
      {{"delete", ds, "gamma"}, 1, "ORD_NOT_FOUND (1)"},
      {{"note", ds, "nothing"}, 1, "ORD_NOT_FOUND (1)"},
      {{"get", ds, "zeta", "--key-number", "1"}, 1, "ORD_NOT_FOUND (1)"},
      {{"put", ds, "alpha", "x", "9", "--mode", "add"},
       3,
       "ORD_UPDATE_VIOLATION (2)"},
      {{"put", ds, "gamma", "x", "9", "--mode", "replace"},
       3,
       "ORD_UPDATE_VIOLATION (2)"},
      {{"put", ds, "al\x01pha", "x", "9"},
       2,
       "the key holds the byte \\x01 at byte 3; a key cannot hold 00h or "
       "01h [ORD_INVALID_KEY (6)]"},
      {{"put", ds, "longer than ten", "x", "9"},
       2,
       "the key is 15 bytes long; the dataset's keys hold at most 10 bytes "
       "[ORD_INVALID_KEY (6)]"},
      {{"put", ds, "gamma", "a value of 13", "9"},
       2,
       "value 1 (a secondary key) is 13 bytes long; the dataset's secondary "
       "key holds at most 10 bytes [ORD_INVALID_SECONDARY_KEY (16)]"},
      {{"get", ds, "a value of 13", "--key-number", "1"},
       2,
       "the key is 13 bytes long; the dataset's secondary key holds at most "
       "10 bytes"},
      {{"get", ds, ""}, 2, "the key is empty [ORD_INVALID_KEY (6)]"},
      {{"list", ds, "--key-number", "2"}, 3, "ORD_BAD_PARAMETER_VALUE (7)"},
      {{"note", ds, std::string(256, 'n'), "v"},
       3,
       "ORD_BAD_PARAMETER_VALUE (7)"},
      {{"create", ds}, 3, "ORD_ALREADY_EXISTS (9)"},
      {{"create", dataset("bad"), "--layout", "X$"},
       2,
       "the X at character 1 before '$' needs the longest key value"},
      {{"create", dataset("k"), "--key-length", "253"},
       2,
       "--key-length 253 is too long: a dataset stores keys of at most 252 "
       "bytes"},
      {{}, 2, "A subcommand is required"},
      {{"frobnicate", ds}, 2, "A subcommand is required"},
      {{"get", ds}, 2, "KEY is required"},
      {{"create", dataset("k0"), "--key-length", "0"}, 2, "--key-length"},
      {{"put", ds, "gamma", "x"}, 2, "2 field(s), but 1 value(s)"},
      {{"put", ds, "gamma", "x", "40000"}, 2, "not a 16-bit integer"},
      {{"put", ds, "gamma", "x", "9", "--mode", "merge"}, 2, "--mode"},
      {{"list", ds, "--key-number", "-1"}, 2, "--key-number"},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Brackets keep empty arguments and arguments with spaces or control bytes visible in the
    // trace, e.g. "[get] [DS] []".
    for (const std::string& a : c.args) shown += "[" + escaped(a) + "] ";
    SCOPED_TRACE(shown);
    const ToolRun r = ordx(c.args);
    EXPECT_EQ(r.status, c.status) << r;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r;
    // Usage failures (status 2) are not checked for an empty stdout or the "ordx: " prefix; every
    // other failure must print nothing on stdout and start stderr with "ordx: ".
    if (c.status != 2) {
      EXPECT_EQ(r.out, "") << r;
      EXPECT_EQ(r.err.rfind("ordx: ", 0), 0u) << r;
    }
  }
  // Run after all the cases, so the listing proves that no refused put, delete, note or create
  // altered the two records set up.
  const ToolRun list = ordx({"list", ds});
  EXPECT_EQ(list.status, 0) << list;
  EXPECT_EQ(list.out, "alpha\tone\t1\nbeta\ttwo\t2\n") << "nothing changed";
  // The failed list and kill on "missing" and the refused layout of "bad" must not leave a data
  // file behind.
  EXPECT_FALSE(std::filesystem::exists(file('D', "missing")));
  EXPECT_FALSE(std::filesystem::exists(file('D', "bad")));
}

// Both the top-level help and a subcommand's help count as success: the usage text goes to stdout
// and stderr stays empty.
TEST_F(ToolErrorsTest, HelpGoesToStdoutWithStatusZero) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"put", "--help"}}) {
    const ToolRun r = ordx(args);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_NE(r.out.find("Usage:"), std::string::npos) << r;
    EXPECT_EQ(r.err, "") << r;
  }
}

}  // namespace
}  // namespace tools::testing
