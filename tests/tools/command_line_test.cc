// Tests of what ordx takes on its command line before it opens anything:
// --version, the usage line of a command given a wrong option, and the key
// lengths and layouts `ordx create` refuses with the reason and the place
// (status 2) instead of handing them to the record manager, which checks
// layouts by the same rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/ordxhost.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/format/layout_grammar.h"
#include "tests/tools/tool_runner.h"

namespace tools::testing {
namespace {

using CommandLineTest = ToolTest;

// The expected line is built from the ORDX_VERSION_* macros of ordxhost.h, so the test follows the
// project version without an edit; the trailing newline is part of the output.
TEST_F(CommandLineTest, VersionIsTheProjectVersion) {
  const std::string expected = "ordx " + std::to_string(ORDX_VERSION_MAJOR) +
                               "." + std::to_string(ORDX_VERSION_MINOR) + "." +
                               std::to_string(ORDX_VERSION_PATCH) + "\n";
  const ToolRun r = ordx({"--version"});
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, expected) << r;
}

// Each case pairs a misspelt or badly valued option with its command's usage line and an option
// named only in that command's full help; finding the usage line but not that option means the
// short usage was printed, not the help.
TEST_F(CommandLineTest, AWrongOptionShowsThatCommandsUsageLine) {
  const struct {
    std::vector<std::string> args;
    const char* usage;
    const char* other_option;  // in the command's full help only
  } cases[] = {
      {{"list", "ds", "--revrse"},
       "Usage: ordx list [OPTIONS] NAME\n",
       "--keys-only"},
      {{"put", "ds", "k", "--mod", "add"},
       "Usage: ordx put [OPTIONS] NAME KEY",
       "--mode"},
      {{"create", "ds", "--key-length", "x"},
       "Usage: ordx create [OPTIONS] NAME",
       "--layout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.usage);
    const ToolRun r = ordx(c.args);
    EXPECT_EQ(r.status, 2) << r;
    EXPECT_EQ(r.out, "") << r;
    EXPECT_NE(r.err.find(c.usage), std::string::npos) << r;
    EXPECT_EQ(r.err.find(c.other_option), std::string::npos) << r;
    // A wrong option must produce at most three lines on stderr, which keeps the reply to a short
    // complaint rather than a long text.
    EXPECT_LE(lines_of(r.err).size(), 3u) << r;
  }
}

// 252 is the boundary: a key of exactly 252 bytes survives put and comes back whole from list
// --keys-only, while one of 253 is refused by put with status 2 and a message naming both lengths.
TEST_F(CommandLineTest, KeyLengthsUpTo252AreStoredInFull) {
  const std::string ds = dataset();
  ASSERT_EQ(ordx({"create", ds, "--key-length", "252"}).status, 0);
  const std::string longest(252, 'k');
  ASSERT_EQ(ordx({"put", ds, longest, "v"}).status, 0);
  EXPECT_EQ(ordx({"list", ds, "--keys-only"}).out, longest + "\n");
  const ToolRun too_long = ordx({"put", ds, longest + "k", "v"});
  EXPECT_EQ(too_long.status, 2) << too_long;
  EXPECT_NE(too_long.err.find("the key is 253 bytes long; the dataset's keys "
                              "hold at most 252 bytes"),
            std::string::npos)
      << too_long;

  // Lengths beyond 252 are refused by create itself; each case gets a dataset name of its own,
  // such as k253 or k1000.
  for (const char* length : {"253", "255", "1000"}) {
    const ToolRun r = ordx(
        {"create", dataset(std::string("k") + length), "--key-length", length});
    EXPECT_EQ(r.status, 2) << r;
    EXPECT_NE(r.err.find("a dataset stores keys of at most 252 bytes"),
              std::string::npos)
        << r;
  }
}

TEST_F(CommandLineTest, PageSizesAreOfferedFrom1024To32768) {
  for (const char* size : {"1024", "32768"}) {
    SCOPED_TRACE(size);
    const std::string ds = dataset(std::string("p") + size);
    ASSERT_EQ(ordx({"create", ds, "--page-size", size}).status, 0);
    // A 3000-byte value is longer than a whole 1024-byte page, so it is stored and read back
    // through get at both ends of the offered range.
    ASSERT_EQ(ordx({"put", ds, "k", std::string(3000, 'v')}).status, 0);
    EXPECT_EQ(ordx({"get", ds, "k"}).out,
              "k\t" + std::string(3000, 'v') + "\n");
    const std::string line = std::string("page size\t") + size + "\n";
    const ToolRun info = ordx({"info", ds});
    EXPECT_NE(info.out.find(line), std::string::npos) << info;
    const ToolRun stat = ordx({"stat", ds});
    EXPECT_NE(stat.out.find(line), std::string::npos) << stat;
    EXPECT_EQ(ordx({"check", ds}).status, 0);
  }
  // 512 lies below the range, 3000 inside it but is no power of two, 65536 above it; all three get
  // status 2 and the same message.
  for (const char* size : {"512", "3000", "65536"}) {
    SCOPED_TRACE(size);
    const ToolRun r =
        ordx({"create", dataset(std::string("q") + size), "--page-size", size});
    EXPECT_EQ(r.status, 2) << r;
    EXPECT_NE(r.err.find("a page size is a power of two from 1024 to 32768"),
              std::string::npos)
        << r;
  }
}

// The accepted layouts cover blanks around fields, empty fields between or after commas, a
// lowercase x, '$*' with and without a count, and the longest key length with a one-byte secondary
// key.
TEST_F(CommandLineTest, LayoutsThatCanBeStoredAreAccepted) {
  const struct {
    const char* layout;
    const char* keyLength;
  } cases[] = {
      {"$", "32"},      {"%&!#@$", "32"},  {"x10$, $*5, X$*3", "32"},
      {"X10$ %", "32"}, {"$*1", "32"},     {"X1$", "252"},
      {"X221$", "32"},  {" $ , % ", "32"}, {"$*0", "32"},
      {"%,$*", "32"},   {"X10$,%,", "32"}, {",$", "32"},
      {"$,,%", "32"},   {"$,X10", "32"},   {"X5X6$", "32"},
      {"X0$*5", "32"},
  };
  // The counter gives each case a dataset of its own: ok0, ok1 and so on.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    const ToolRun r = ordx({"create", dataset("ok" + std::to_string(n++)),
                            "--key-length", c.keyLength, "--layout", c.layout});
    EXPECT_EQ(r.status, 0) << r;
  }
}

// Places are counted from 1: in "X$*0" the X is character 1 and '$*0' begins at character 2. The
// two width limits show that a secondary key's width plus the primary key length is at most 253:
// 32 + 221 and 252 + 1.
TEST_F(CommandLineTest, LayoutsThatCannotBeStoredAreRefusedWithTheReason) {
  const struct {
    const char* layout;
    const char* keyLength;
    const char* reason;
  } cases[] = {
      {"X$*0", "32", "'$*0' at character 2 holds no byte"},
      {"%,X$*", "32",
       "'$*' at character 4 holds no byte: a secondary key "
       "(the X at character 3)"},
      {"X$", "32", "the X at character 1 before '$' needs the longest key"},
      {"X5%", "32", "'%' at character 3 is a number field"},
      {"$,X300", "32",
       "the secondary key at character 3 holds values of "
       "300 bytes; with this primary key length at most 221"},
      {"X300X5$", "32",
       "the secondary key at character 1 holds values of "
       "300 bytes"},
      {"X5$*8", "32", "before '$*n' takes no length"},
      {"$Q", "32", "'Q' at character 2 starts no field"},
      {"%5", "32", "'5' at character 2 follows no X or $*"},
      {"X2$", "252",
       "holds values of 2 bytes; with this primary key length "
       "at most 1"},
      {"X222$", "32", "at most 221"},
      {"", "32", "the layout is empty"},
      {", ,", "32", "the layout defines no field"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    const std::string ds = dataset("bad" + std::to_string(n++));
    const ToolRun r =
        ordx({"create", ds, "--key-length", c.keyLength, "--layout", c.layout});
    EXPECT_EQ(r.status, 2) << r;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r;
    EXPECT_EQ(r.err.find("open diagnostic"), std::string::npos) << r;
    // Each refusal must be a single line on stderr, with no "open diagnostic" text in it.
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r;
  }
  // Both limits are tested one step past them: 251 characters against the stated 250, and 81
  // copies of "X1$" against 80 secondary keys, the 81st starting at character 3 × 80 + 1 = 241.
  const std::string many(251, '%');
  const ToolRun r = ordx({"create", dataset("many"), "--layout", many});
  EXPECT_EQ(r.status, 2) << r;
  EXPECT_NE(r.err.find("251 characters long; at most 250"), std::string::npos)
      << r;
  std::string keys;
  for (int i = 0; i < 81; ++i) keys += "X1$";
  const ToolRun k = ordx({"create", dataset("keys"), "--layout", keys});
  EXPECT_EQ(k.status, 2) << k;
  EXPECT_NE(k.err.find("the secondary key at character 241 is one too many: "
                       "a layout has at most 80 secondary keys"),
            std::string::npos)
      << k;
}

// ordx create accepts a layout exactly when the record manager's layout
// check does (here for keys of 32 bytes, first-key slots of 35), and names
// the character at fault when it does not; the cases are those where
// commas, `$*`, markers and digits are easily misjudged.
TEST_F(CommandLineTest, CreateAgreesWithTheRecordManagersLayoutCheck) {
  // 32 + 3 = 35, the slot length check_layout is given for keys of 32 bytes.
  constexpr uint32_t kSlotFor32 = 35;  // the key length + 3
  const struct {
    const char* layout;
    const char* place;  // where a refusal points, "" for an acceptance
  } cases[] = {
      {"$*0", ""},
      {"$*,%", ""},
      {"%X9", ""},
      {",,X5$,,", ""},
      {"X5x6$", ""},
      {"X0$*5", ""},
      {"X221$,X$*221", ""},
      {"X$*0", "at character 2"},
      {"X5$*5", "the X at character 1"},
      {"X 5$", "'5' at character 3"},
      {"$*5 7", "'7' at character 5"},
      {"X222$", "the secondary key at character 1"},
      {"%,X$*222", "the secondary key at character 3"},
      {"%;", "';' at character 2"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    recmgr::format::LayoutSummary summary;
    const int library =
        recmgr::format::check_layout(c.layout, kSlotFor32, summary);
    // The table's own verdict is first held against check_layout, so a case the library judges
    // differently fails here instead of being blamed on ordx.
    ASSERT_EQ(library == 0, c.place[0] == '\0')
        << "the case table disagrees with the library";
    const ToolRun r = ordx({"create", dataset("agree" + std::to_string(n++)),
                            "--key-length", "32", "--layout", c.layout});
    if (library == 0) {
      EXPECT_EQ(r.status, 0) << r;
      continue;
    }
    // When the library refuses, its code must be kOrdBadFormat, while ordx answers with status 2
    // and names the same place that the case table gives.
    EXPECT_EQ(library, recmgr::kOrdBadFormat);
    EXPECT_EQ(r.status, 2) << r;
    EXPECT_NE(r.err.find(c.place), std::string::npos) << r;
  }
}

}  // namespace
}  // namespace tools::testing
