// Tests of `ordx import`: rows of a CSV file stored as records, the rows
// that cannot be stored refused with their line and reason while the
// others are stored, --strict, --header, --mode and the exit statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace tools::testing {
namespace {

using Lines = std::vector<std::string>;

// Every field type, and a string secondary key.
constexpr const char* kLayout = "X40$,%,&,!,#,@,$*5";

// Each test starts from a dataset created with kLayout, feeds CSV text to `ordx import` through a
// file, and reads back what was stored with `ordx list`.
class ImportTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    // The dataset must exist before any import. A failing create is fatal in SetUp, so the test
    // body does not run on a dataset that is not there.
    const ToolRun r = ordx({"create", dataset(), "--layout", kLayout});
    ASSERT_EQ(r.status, 0) << r;
  }

  // Each call rewrites in.csv, so a second import in the same test replaces the first file. The
  // options come after the file path, e.g. {"--mode", "add"} gives `import DS in.csv --mode add`.
  ToolRun import(const std::string& csv, std::vector<std::string> options) {
    std::vector<std::string> args{"import", dataset(),
                                  write_text("in.csv", csv)};
    args.insert(args.end(), options.begin(), options.end());
    return ordx(args);
  }

  // Returns one line per stored record, fields separated by tabs. A failing list is recorded, and
  // the test goes on with whatever lines were printed.
  Lines listed() {
    const ToolRun r = ordx({"list", dataset()});
    EXPECT_EQ(r.status, 0) << r;
    return lines_of(r.out);
  }
};

// The header row is skipped, a quoted comma stays in the field, a doubled quote becomes one quote,
// and a newline inside quotes is stored and listed as \x0A. A CRLF ending is accepted and an empty
// last column is stored empty. Money is listed with four decimals: 5 gives 5.0000 and -12.34 gives
// -12.3400.
TEST_F(ImportTest, RowsOfTheCommonFormAreStoredFieldByField) {
  const ToolRun r = import(
      "key,colour,n16,n32,real,double,money,code\n"
      "b2,\"blue, dark\",-32768,2147483647,1.5,0.1,-12.34,ab\r\n"
      "A1,\"say \"\"hi\"\"\nthere\",1,2,3,4,5,\n",
      {"--header"});
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "2 row(s) stored, 0 refused\n");
  EXPECT_EQ(
      listed(),
      Lines({"A1\tsay \"hi\"\\x0Athere\t1\t2\t3\t4\t5.0000\t",
             "b2\tblue, dark\t-32768\t2147483647\t1.5\t0.1\t-12.3400\tab"}));
}

TEST_F(ImportTest, RefusedRowsAreReportedWithTheirLineAndChangeNothing) {
  ASSERT_EQ(import("dup,old,1,1,1,1,1,\n", {}).status, 0);
  // Thirteen physical lines hold eleven rows, because row 7 spans three lines. A refusal names the
  // physical line where its row begins: 3 stored (ok1, multi, ok2) plus 8 refused makes 11.
  const ToolRun r = import(
      "ok1,a,1,1,1,1,1,\n"                      // line 1
      "n16,a,32768,1,1,1,1,\n"                  // 2: out of range
      "n32,a,1,x,1,1,1,\n"                      // 3: no number
      "money,a,1,1,1,1,0.00001,\n"              // 4: five decimals
      "short,a,1\n"                             // 5: too few columns
      "fixed,a,1,1,1,1,1,abcdef\n"              // 6: longer than $*5
      "\"multi\nline\",a,1,1,1,1,1,\"x\ny\"\n"  // 7-9: stored
      "dup,new,1,1,1,1,1,\n"       // 10: a stored key with --mode add
      "bad\"quote,a,1,1,1,1,1,\n"  // 11
      "esc,a\\q,1,1,1,1,1,\n"      // 12: an unknown escape
      "ok2,a,1,1,1,1,1,\n",        // 13
      {"--mode", "add"});
  // Status 1 means some rows were refused. Usage and input failures have statuses 2 and 3, tested
  // at the end.
  EXPECT_EQ(r.status, 1) << r;
  EXPECT_EQ(r.out, "3 row(s) stored, 8 refused\n");
  const Lines err = lines_of(r.err);
  ASSERT_EQ(err.size(), 8u) << r;
  // Only the line prefix and a fragment of each reason are checked, so the rest of each message's
  // wording may change. The messages must come in row order.
  const struct {
    const char* start;
    const char* holds;
  } expected[] = {
      {"ordx: line 2: ", "'32768' is not a 16-bit integer"},
      {"ordx: line 3: ", "'x' is not a 32-bit integer"},
      {"ordx: line 4: ", "currency"},
      {"ordx: line 5: ", "3 column(s)"},
      {"ordx: line 6: ", "longer than the field's 5 characters"},
      {"ordx: line 10: ", "ORD_UPDATE_VIOLATION (2)"},
      {"ordx: line 11: ", "double quote"},
      {"ordx: line 12: ", "backslash"},
  };
  for (std::size_t i = 0; i < err.size(); ++i) {
    EXPECT_EQ(err[i].rfind(expected[i].start, 0), 0u) << err[i];
    EXPECT_NE(err[i].find(expected[i].holds), std::string::npos) << err[i];
  }
  // "dup" still holds "old": the refused add left the stored record as it was.
  EXPECT_EQ(listed(), Lines({"dup\told\t1\t1\t1\t1\t1.0000\t",
                             "multi\\x0Aline\ta\t1\t1\t1\t1\t1.0000\tx\\x0Ay",
                             "ok1\ta\t1\t1\t1\t1\t1.0000\t",
                             "ok2\ta\t1\t1\t1\t1\t1.0000\t"}));
}

// Row b's 99999 does not fit the 16-bit field, and --strict stops there. Row c is never read, so
// the count is 1 stored and 1 refused, not 2 stored.
TEST_F(ImportTest, StrictStopsAtTheFirstRefusalKeepingTheRowsBefore) {
  const ToolRun r = import(
      "a,x,1,1,1,1,1,\nb,x,99999,1,1,1,1,\nc,x,1,1,1,1,1,\n", {"--strict"});
  EXPECT_EQ(r.status, 1) << r;
  EXPECT_EQ(r.out, "1 row(s) stored, 1 refused\n");
  EXPECT_NE(r.err.find("ordx: line 2: "), std::string::npos) << r;
  EXPECT_EQ(listed(), Lines({"a\tx\t1\t1\t1\t1\t1.0000\t"}));
}

TEST_F(ImportTest, MalformedRowsAreRefusedAndReadingGoesOnAtTheNextLine) {
  const ToolRun r = import(
      "a,\"x\"y,1,1,1,1,1,\n"  // text after a closing quote
      "\n"                     // an empty line is passed over
      "b,x,1,1,1,1,1,\r\n"
      "c,x,1,1,1,1,1,\"open\n"  // a quote left open to the end
      "d,x,1,1,1,1,1,\n",
      {});
  EXPECT_EQ(r.status, 1) << r;
  EXPECT_EQ(r.out, "1 row(s) stored, 2 refused\n");
  EXPECT_EQ(lines_of(r.err),
            Lines({"ordx: line 1: text after the closing double quote of a "
                   "field",
                   "ordx: line 4: a quoted field is not closed before the "
                   "end of the input"}));
  EXPECT_EQ(listed(), Lines({"b\tx\t1\t1\t1\t1\t1.0000\t"}));
}

// Twelve two-column rows are each refused for too few columns. stderr holds ten messages plus one
// closing line (11 in all), while stdout still counts all 12.
TEST_F(ImportTest, OnlyTheFirstTenRefusalsAreShown) {
  std::string csv;
  for (int i = 0; i < 12; ++i) csv += "k" + std::to_string(i) + ",x\n";
  const ToolRun r = import(csv, {});
  EXPECT_EQ(r.status, 1) << r;
  EXPECT_EQ(r.out, "0 row(s) stored, 12 refused\n");
  const Lines err = lines_of(r.err);
  ASSERT_EQ(err.size(), 11u) << r;
  EXPECT_EQ(err[9].rfind("ordx: line 10: ", 0), 0u) << err[9];
  EXPECT_EQ(err[10], "ordx: further refusals are counted, not shown");
}

// In replace mode, key a is rewritten to y,2 and b is refused because it is not stored. The
// refusal names the key and the record manager's code.
TEST_F(ImportTest, ReplaceModeRefusesNewKeys) {
  ASSERT_EQ(import("a,x,1,1,1,1,1,\n", {}).status, 0);
  const ToolRun r =
      import("a,y,2,1,1,1,1,\nb,y,2,1,1,1,1,\n", {"--mode", "replace"});
  EXPECT_EQ(r.status, 1) << r;
  EXPECT_NE(r.err.find("line 2: key 'b': "), std::string::npos) << r;
  EXPECT_NE(r.err.find("[ORD_UPDATE_VIOLATION (2)]"), std::string::npos) << r;
  EXPECT_EQ(listed(), Lines({"a\ty\t2\t1\t1\t1\t1.0000\t"}));
}

// "-" as the file reads standard input. The tool runs through the shell with each path
// single-quoted, and stdout and stderr both go to out.txt, so the equality also proves nothing
// went to stderr.
TEST_F(ImportTest, DashReadsStandardInput) {
  const std::string csv = write_text("in.csv", "s1,x,1,1,1,1,1,\n");
  const std::string command = std::string("'") + ORDX_TOOL_PATH + "' import '" +
                              dataset() + "' - < '" + csv + "' > '" +
                              path("out.txt") + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(read_text("out.txt"), "1 row(s) stored, 0 refused\n");
  EXPECT_EQ(listed(), Lines({"s1\tx\t1\t1\t1\t1\t1.0000\t"}));
}

TEST_F(ImportTest, UsageAndInputFailuresGiveTheirStatuses) {
  const ToolRun missing = ordx({"import", dataset(), path("no-such.csv")});
  EXPECT_EQ(missing.status, 3) << missing;
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing;
  // The CSV is empty, so only the unknown mode can cause the status 2.
  const ToolRun bad_mode =
      ordx({"import", dataset(), write_text("x.csv", ""), "--mode", "both"});
  EXPECT_EQ(bad_mode.status, 2) << bad_mode;
  // A missing dataset gives 3, the same status as an unreadable CSV.
  const ToolRun no_dataset =
      ordx({"import", path("none"), write_text("y.csv", "a,b\n")});
  EXPECT_EQ(no_dataset.status, 3) << no_dataset;
}

}  // namespace
}  // namespace tools::testing
