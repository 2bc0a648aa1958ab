// Tests of ordx on a sound dataset: create, put, get, list in both
// directions and by a secondary key, delete, info, notes, check and kill,
// each run as its own process; and the fields of every layout type read
// back as they were given.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace tools::testing {
namespace {

using Lines = std::vector<std::string>;

// Gives each round-trip test one helper that runs the tool and insists on a clean run.
class ToolRoundTripTest : public ToolTest {
 protected:
  // Runs ordx and expects it to succeed; returns its output lines.
  Lines ok(const std::vector<std::string>& args) {
    // EXPECT rather than ASSERT lets a failed run be reported while the test goes on, comparing
    // whatever lines came back.
    const ToolRun r = ordx(args);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.err, "") << r;
    return lines_of(r.out);
  }
};

TEST_F(ToolRoundTripTest, RecordsPutGetListDeleteAndKill) {
  const std::string ds = dataset();
  ok({"create", ds});
  ok({"put", ds, "banana", "yellow"});
  ok({"put", ds, "Apple", "red"});
  ok({"put", ds, "cherry", "dark red"});
  // Asking for "APPLE" finds the record stored as "Apple", so lookups ignore the case of A-Z.
  EXPECT_EQ(ok({"get", ds, "APPLE"}), Lines({"Apple\tred"}));
  EXPECT_EQ(ok({"list", ds}),
            Lines({"Apple\tred", "banana\tyellow", "cherry\tdark red"}));
  EXPECT_EQ(ok({"list", ds, "--reverse"}),
            Lines({"cherry\tdark red", "banana\tyellow", "Apple\tred"}));
  EXPECT_EQ(ok({"list", ds, "--keys-only"}),
            Lines({"Apple", "banana", "cherry"}));
  // A put in replace mode over an existing key that differs only in case replaces that record
  // instead of adding a second one.
  ok({"put", ds, "BANANA", "green", "--mode", "replace"});
  // The replace stores the key as it was written this time.
  EXPECT_EQ(ok({"get", ds, "banana"}), Lines({"BANANA\tgreen"}));
  // The delete also matches the key with different case, so "Banana" removes the record stored as
  // "BANANA".
  ok({"delete", ds, "Banana"});
  const ToolRun gone = ordx({"get", ds, "banana"});
  // A missing key gives status 1 and empty stdout, and stderr names the code as ORD_NOT_FOUND (1).
  EXPECT_EQ(gone.status, 1) << gone;
  EXPECT_EQ(gone.out, "");
  EXPECT_NE(gone.err.find("ORD_NOT_FOUND (1)"), std::string::npos) << gone;
  EXPECT_EQ(ok({"list", ds, "--reverse", "--keys-only"}),
            Lines({"cherry", "Apple"}));
  EXPECT_EQ(ok({"check", ds}), Lines({"sound"}));
  ok({"kill", ds});
  // kill must remove all four files the dataset has, the ones with extensions .OXD, .OXF, .OXM and
  // .OXL.
  for (char letter : {'D', 'F', 'M', 'L'}) {
    EXPECT_FALSE(std::filesystem::exists(file(letter))) << letter;
  }
}

// An empty dataset still succeeds: listing in both directions and listing notes each print no
// line.
TEST_F(ToolRoundTripTest, EmptyDatasetListsNothingInEitherDirection) {
  const std::string ds = dataset();
  ok({"create", ds});
  EXPECT_EQ(ok({"list", ds}), Lines{});
  EXPECT_EQ(ok({"list", ds, "--reverse"}), Lines{});
  EXPECT_EQ(ok({"notes", ds}), Lines{});
}

// Each case puts one record under key "k" and checks that get and list print the same normalised
// text.
TEST_F(ToolRoundTripTest, FieldsOfEveryTypeReadBackAsGiven) {
  const struct {
    const char* layout;
    std::vector<std::string> values;
    const char* printed;  // the fields as get prints them
    const char* note;
  } cases[] = {
      {"%,&", {"-32768", "2147483647"}, "-32768\t2147483647", "integers"},
      {"%,&", {"32767", "-2147483648"}, "32767\t-2147483648", "other ends"},
      {"!,#", {"1.5", "0.1"}, "1.5\t0.1", "reals, shortest text"},
      {"!,#", {"-2e-3", "1e300"}, "-0.002\t1e+300", "exponents"},
      {"@", {"-12.34"}, "-12.3400", "currency, four decimals"},
      {"@", {"922337203685477.5807"}, "922337203685477.5807", "largest"},
      {"@", {"-922337203685477.5808"}, "-922337203685477.5808", "smallest"},
      {"$*6,$", {"ab", "x y"}, "ab\tx y", "fixed string loses its padding"},
      {"$*3", {"abc"}, "abc", "fixed string filled"},
      {"$,$", {"", "tab\there"}, "\ttab\\x09here", "empty and tab"},
      {"$", {"a\\b\x01\x7f\xff\n"}, "a\\\\b\\x01\\x7F\\xFF\\x0A", "escapes"},
      {"X8$,%,x$*4", {"key", "7", "K"}, "key\t7\tK", "key markers"},
  };
  // The counter gives each case its own dataset, f0, f1 and so on, so no layout is created over an
  // earlier one.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    const std::string ds = dataset("f" + std::to_string(n++));
    ok({"create", ds, "--layout", c.layout});
    std::vector<std::string> put = {"put", ds, "k"};
    put.insert(put.end(), c.values.begin(), c.values.end());
    ok(put);
    // In the "$,$" case the empty first field leaves a leading tab, and the tab inside the second
    // is printed as \x09. In the "@" case -12.34 comes back with four decimals, as -12.3400.
    EXPECT_EQ(ok({"get", ds, "k"}), Lines({std::string("k\t") + c.printed}));
    EXPECT_EQ(ok({"list", ds}), Lines({std::string("k\t") + c.printed}));
  }
}

TEST_F(ToolRoundTripTest, SecondaryKeyListsValueThenPrimaryKey) {
  const std::string ds = dataset();
  ok({"create", ds, "--key-length", "10", "--layout", "X10$,%"});
  ok({"put", ds, "p3", "smith", "30"});
  ok({"put", ds, "p1", "Jones", "10"});
  ok({"put", ds, "p2", "SMITH", "20"});
  ok({"put", ds, "p4", "", "40"});  // an empty value makes no index key
  // Listing by key 1 prints the index value, then the primary key, then the fields. p4 is absent
  // because its value was empty, and SMITH and smith fold equal, so they follow their primary
  // keys, p2 before p3.
  EXPECT_EQ(ok({"list", ds, "--key-number", "1"}),
            Lines({"Jones\tp1\tJones\t10", "SMITH\tp2\tSMITH\t20",
                   "smith\tp3\tsmith\t30"}));
  EXPECT_EQ(ok({"list", ds, "--key-number", "1", "--reverse", "--keys-only"}),
            Lines({"smith\tp3", "SMITH\tp2", "Jones\tp1"}));
  // Get by key 1 matches both SMITH and smith and returns p2, the first of them in that order; it
  // prints the primary key and the fields without the index value.
  EXPECT_EQ(ok({"get", ds, "smith", "--key-number", "1"}),
            Lines({"p2\tSMITH\t20"}));
}

TEST_F(ToolRoundTripTest, InfoReportsEveryField) {
  const std::string ds = dataset();
  ok({"create", ds, "--key-length", "10", "--layout", "X12$,&"});
  ok({"put", ds, "a", "x", "1"});
  ok({"put", ds, "b", "y", "2"});
  // The layout note takes its four-byte name, "<slot size>,<layout>" and
  // two length bytes of the 1011 free ones.
  EXPECT_EQ(
      ok({"info", ds}),
      Lines({"records\t2", "pages in use\t1", "free pages\t0", "key length\t10",
             "page size\t2048", "reserved\t0", "initial pages\t1",
             "growth pages\t1", "free note bytes\t996", "layout\tX12$,&"}));
}

TEST_F(ToolRoundTripTest, NotesWrittenListedReadAndRemoved) {
  const std::string ds = dataset();
  ok({"create", ds});
  ok({"note", ds, "colour", "blue"});
  // The note name is trimmed and its run of spaces collapsed, so it is listed as "big size".
  ok({"note", ds, "  big   size ", "a\tb"});
  EXPECT_EQ(ok({"notes", ds}), Lines({"colour", "big size"}));
  // Reading a note matches its name without regard to the case of A-Z.
  EXPECT_EQ(ok({"note", ds, "COLOUR"}), Lines({"blue"}));
  EXPECT_EQ(ok({"note", ds, "big size"}), Lines({"a\\x09b"}));
  // Index 8 of info's output is the free note bytes line, in the order InfoReportsEveryField
  // shows.
  EXPECT_EQ(ok({"info", ds})[8], "free note bytes\t976");
  // Writing an empty value removes the note, so it leaves the listing and reading it then fails
  // with status 1.
  ok({"note", ds, "colour", ""});
  EXPECT_EQ(ok({"notes", ds}), Lines({"big size"}));
  const ToolRun missing = ordx({"note", ds, "colour"});
  EXPECT_EQ(missing.status, 1) << missing;
  EXPECT_NE(missing.err.find("ORD_NOT_FOUND"), std::string::npos) << missing;
  EXPECT_EQ(ok({"check", ds}), Lines({"sound"}));
}

}  // namespace
}  // namespace tools::testing
