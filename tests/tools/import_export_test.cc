// Tests of `ordx export` with `ordx import`: a dataset holding every field
// type and awkward bytes written as CSV and read back into a new dataset
// gives the same records and the same CSV again; a CSV made by hand in
// the common form comes back byte for byte; JSON lines hold the values;
// notes travel with --with-notes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace tools::testing {
namespace {

using Lines = std::vector<std::string>;

// A secondary key on field 1; a string field of any bytes at the end.
constexpr const char* kLayout = "X40$,%,&,!,#,@,$*8,$";

// One row to store: the primary key, then one value per layout field after it, in field order, as
// put takes them.
struct Record {
  std::string key;
  std::vector<std::string> values;
};

// Keys and values with what CSV must quote, UTF-8, and bytes that are not
// UTF-8 or are control bytes (each in the last, free field).
const std::vector<Record>& awkward_records() {
  // Built once and shared by every test. Each record fills all eight fields. The numeric values
  // sit at the edges of their types: -32768 and 32767, -2147483648 and 2147483647, the largest
  // 32-bit real, the smallest denormal double, and the extremes of the fixed-point field. The two
  // string fields carry quotes, commas, line breaks, leading and trailing blanks, backslashes and
  // invalid UTF-8.
  static const std::vector<Record> records = {
      {"plain", {"red", "1", "2", "1.5", "0.1", "12.34", "abc", "simple"}},
      {"with,comma",
       {"a,b", "-32768", "2147483647", "-2e-3", "1e300", "-0.0001", "", ""}},
      {"say \"hi\"",
       {"q\"uote", "32767", "-2147483648", "3.4028235e38", "-5e-324",
        "922337203685477.5807", "\"", "\"\""}},
      {"two\nlines",
       {"cr\r\nlf", "0", "0", "inf", "nan", "-922337203685477.5808", "a b",
        "line\nbreak\r"}},
      {"#hash", {" lead", "1", "1", "-inf", "0", "0", " x", "trail "}},
      {"caf\xC3\xA9 \xE6\x97\xA5",
       {"\xF0\x9F\x98\x80", "1", "1", "1", "1", "1", "\xC3\xA9", "tab\there"}},
      {"bytes",
       {"x", "1", "1", "1", "1", "1", "\\",
        "\xFF\x80\xC0\xAF\xED\xA0\x80\x01\x7F\x1Bz"}},
      {"back\\slash",
       {"\\x41", "1", "1", "1", "1", "1", "\\\\",
        "\\x4G \\\\x41 \xF4\x90\x80\x80"}},
  };
  return records;
}

class ImportExportTest : public ToolTest {
 protected:
  // Runs ordx and expects it to succeed; returns its output.
  std::string ok(const std::vector<std::string>& args) {
    // A failure is recorded as a nonfatal failure that shows the run, and the test goes on with
    // whatever stdout held.
    const ToolRun r = ordx(args);
    EXPECT_EQ(r.status, 0) << r;
    return r.out;
  }

  std::string make_dataset(const std::string& name,
                           const std::vector<Record>& records) {
    const std::string ds = dataset(name);
    ok({"create", ds, "--layout", kLayout});
    for (const Record& rec : records) {
      // The "--" makes the tool read values such as "-32768" and "-2e-3" as values rather than
      // options.
      std::vector<std::string> args{"put", "--", ds, rec.key};
      args.insert(args.end(), rec.values.begin(), rec.values.end());
      ok(args);
    }
    return ds;
  }
};

TEST_F(ImportExportTest, CsvRoundTripGivesTheSameRecordsAndTheSameCsv) {
  const std::string a = make_dataset("a", awkward_records());
  ok({"note", a, "colour scheme", "dark \xFF, \"odd\""});
  ok({"note", a, "#note", "a note named #note"});
  const struct {
    std::vector<std::string> options;
    const char* what;
  } cases[] = {
      {{}, "plain"},
      {{"--header"}, "header"},
      {{"--with-notes"}, "notes"},
      {{"--key-number", "1", "--header", "--with-notes"}, "secondary order"},
  };
  // Each case imports into its own dataset (b0, b1 and so on), so no case's rows meet those of an
  // earlier one.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> export_args{"export", a};
    export_args.insert(export_args.end(), c.options.begin(), c.options.end());
    const std::string csv = ok(export_args);
    const std::string b = dataset("b" + std::to_string(n++));
    ok({"create", b, "--layout", kLayout});
    std::vector<std::string> import_args{"import", b, write_text("a.csv", csv)};
    // Only --header and --with-notes affect how a file is read; --key-number changes just the
    // order in which export writes the rows, so import is not given it.
    for (const std::string& option : c.options) {
      if (option == "--header" || option == "--with-notes") {
        import_args.push_back(option);
      }
    }
    // All eight rows must be stored. Two notes are expected only when the exported text has a line
    // starting "#note,", which the test takes as the sign that notes were written; with notes this
    // gives "8 row(s) stored, 0 refused, 2 note(s) stored".
    EXPECT_EQ(ok(import_args), std::to_string(awkward_records().size()) +
                                   " row(s) stored, " + "0 refused" +
                                   (csv.find("\n#note,") != std::string::npos
                                        ? ", 2 note(s) stored\n"
                                        : "\n"));
    // Exporting the new dataset with the same options must give the same bytes, and listing must
    // agree in both primary and secondary key order.
    export_args[1] = b;
    EXPECT_EQ(ok(export_args), csv);
    EXPECT_EQ(ok({"list", b}), ok({"list", a}));
    EXPECT_EQ(ok({"list", b, "--key-number", "1"}),
              ok({"list", a, "--key-number", "1"}));
  }
}

TEST_F(ImportExportTest, CsvQuotesOnlyWhatNeedsItAndEscapesOnlyNonText) {
  const std::string ds = make_dataset(
      "ds", {{"k1", {"a,b", "1", "2", "0.1", "1e300", "-1.5", "x", "\t"}},
             {"k2", {" a", "1", "2", "1", "1", "1", "", "\xC3\xA9\xFF\\"}}});
  // Only "a,b", " a" and the tab are quoted. 1e300 comes back as 1e+300 and the fixed-point field
  // always has four decimals (-1.5000). Valid UTF-8 (é) stays raw, while the byte FFh becomes \xFF
  // and a backslash is doubled.
  EXPECT_EQ(ok({"export", ds, "--header"}),
            "key,field1,field2,field3,field4,field5,field6,field7,field8\n"
            "k1,\"a,b\",1,2,0.1,1e+300,-1.5000,x,\"\t\"\n"
            "k2,\" a\",1,2,1,1,1.0000,,\xC3\xA9\\xFF\\\\\n");
}

TEST_F(ImportExportTest, HandMadeCsvOfTheCommonFormComesBackByteForByte) {
  const std::string csv =
      "key,name,qty,count,ratio,weight,price,code,comment\n"
      "A100,teapot,3,100000,0.25,1.5,19.9900,T1,\"brown, glazed\"\n"
      "b205,mug,-2,0,1e-07,2.5e+20,0.0000,,\"say \"\"when\"\"\"\n"
      "C300,,7,7,-3,100,-4.5000,X,\"two\nlines\"\n"
      "d400,\xE2\x82\xAC sign,1,1,1,1,1.0000,Z,plain text\n";
  const std::string ds = dataset();
  ok({"create", ds, "--layout", kLayout});
  EXPECT_EQ(ok({"import", ds, write_text("in.csv", csv), "--header"}),
            "4 row(s) stored, 0 refused\n");
  const std::string out = ok({"export", ds, "--header"});
  // The hand-made header names differ from export's field1 to field8, so only the text after the
  // first line is compared.
  const std::size_t body = csv.find('\n') + 1;
  EXPECT_EQ(out.substr(out.find('\n') + 1), csv.substr(body));
}

TEST_F(ImportExportTest, ImportUndoesEveryEscapeAndRefusesUnknownOnes) {
  const std::string ds = dataset();
  ok({"create", ds, "--layout", kLayout});
  // Row a decodes to A, byte FFh, one backslash and a zero byte. Row b's \x4 has one hex digit and
  // row c's \n is not an escape the import knows, so both are refused.
  const ToolRun r = ordx({"import", ds,
                          write_text("in.csv",
                                     "a,x,1,1,1,1,1,,\\x41\\xff\\\\\\x00\n"
                                     "b,x,1,1,1,1,1,,\\x4\n"
                                     "c,x,1,1,1,1,1,,\\n\n")});
  // A refused row makes the status 1, while the rows that do parse are still stored, one stderr
  // line for each refusal.
  EXPECT_EQ(r.status, 1) << r;
  EXPECT_EQ(r.out, "1 row(s) stored, 2 refused\n");
  EXPECT_EQ(lines_of(r.err).size(), 2u) << r;
  EXPECT_EQ(ok({"get", ds, "a"}),
            "a\tx\t1\t1\t1\t1\t1.0000\t\tA\\xFF\\\\\\x00\n");
}

// Each record becomes one JSON object per line, in key order, and the note comes last. Integer and
// real fields are JSON numbers, while inf, nan and the fixed-point field are strings. Bytes that
// are not text are escaped as in CSV.
TEST_F(ImportExportTest, JsonLinesHoldTheValuesByFieldType) {
  const std::string ds = make_dataset("ds", awkward_records());
  ok({"note", ds, "n", "v\xFF"});
  const Lines lines =
      lines_of(ok({"export", ds, "--format", "json", "--with-notes"}));
  // Eight record lines plus one line for the single note.
  ASSERT_EQ(lines.size(), awkward_records().size() + 1);
  std::vector<nlohmann::json> objects;
  for (const std::string& line : lines) {
    objects.push_back(nlohmann::json::parse(line));
  }
  // In key order: #hash, back\slash, bytes, café, plain, say, two, with.
  const nlohmann::json& hash = objects[0];
  EXPECT_EQ(hash["key"], "#hash");
  EXPECT_EQ(hash["field1"], " lead");
  EXPECT_EQ(hash["field4"], "-inf");
  EXPECT_EQ(hash["field8"], "trail ");
  const nlohmann::json& bytes = objects[2];
  EXPECT_EQ(bytes["key"], "bytes");
  // The single stored backslash appears doubled, as in CSV.
  EXPECT_EQ(bytes["field7"], "\\\\");
  EXPECT_EQ(bytes["field8"],
            "\\xFF\\x80\\xC0\\xAF\\xED\\xA0\\x80\\x01\\x7F\\x1Bz");
  EXPECT_EQ(objects[3]["field1"], "\xF0\x9F\x98\x80");
  const nlohmann::json& plain = objects[4];
  EXPECT_EQ(plain["key"], "plain");
  EXPECT_EQ(plain["field2"], 1);
  // The 16-bit field must be a JSON integer, not a real that equals 1.
  EXPECT_TRUE(plain["field2"].is_number_integer());
  EXPECT_EQ(plain["field4"], 1.5);
  EXPECT_EQ(plain["field5"], 0.1);
  // The fixed-point value keeps its four decimals only as a string.
  EXPECT_EQ(plain["field6"], "12.3400");
  const nlohmann::json& with = objects[7];
  EXPECT_EQ(with["key"], "with,comma");
  EXPECT_EQ(with["field2"], -32768);
  EXPECT_EQ(with["field3"], 2147483647);
  // A 32-bit real as the number its shortest text reads as.
  EXPECT_EQ(with["field4"], -0.002);
  EXPECT_EQ(with["field5"], 1e300);
  // objects[6] is the record keyed "two\nlines"; its CR LF is kept raw inside the JSON string.
  EXPECT_EQ(objects[6]["field1"], "cr\r\nlf");
  EXPECT_EQ(objects[6]["field4"], "inf");
  EXPECT_EQ(objects[6]["field5"], "nan");
  EXPECT_EQ(objects.back(),
            nlohmann::json({{"note", "n"}, {"value", "v\\xFF"}}));
  // A header line has no meaning for JSON lines, so asking for one is a usage error with status 2.
  const ToolRun header = ordx({"export", ds, "--format", "json", "--header"});
  EXPECT_EQ(header.status, 2) << header;
}

}  // namespace
}  // namespace tools::testing
