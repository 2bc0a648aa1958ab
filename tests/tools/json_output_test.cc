// Tests of --json: the output of info, get, notes, check, dump and stat
// parses as one JSON value with the documented members, and stored bytes
// that are not valid UTF-8 come out escaped, never as invalid JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "recmgr/format/header_format.h"
#include "tests/tools/tool_runner.h"

namespace tools::testing {
namespace {

using nlohmann::json;

// A key with a backslash, a UTF-8 letter and a byte that is no UTF-8.
const std::string kOddKey = "k\\\xC3\xA9\xFF";
// How the JSON texts show it: the backslash doubled, UTF-8 as it is.
const std::string kOddKeyText = "k\\\\\xC3\xA9\\xFF";

// The fixture has key length 8 and two string fields, the first also reachable as key number 1.
// Record b200 has a 1500-byte second field. kOddKey's second field holds a byte that is not valid
// UTF-8. There is one note. Each step must exit 0.
class ToolJsonOutputTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    const std::string ds = dataset();
    const std::vector<std::vector<std::string>> steps = {
        {"create", ds, "--key-length", "8", "--layout", "X10$,$"},
        {"put", ds, "b200", "blue", std::string(1500, 'x')},
        {"put", ds, kOddKey, "red", "v\xFE"},
        {"note", ds, "colour", "green"},
    };
    for (const auto& args : steps) {
      const ToolRun r = ordx(args);
      ASSERT_EQ(r.status, 0) << r;
    }
  }

  // Runs ordx, expects `status` and one line of JSON, and returns it parsed
  // (null when it does not parse).
  json run_json(const std::vector<std::string>& args, int status = 0) {
    const ToolRun r = ordx(args);
    EXPECT_EQ(r.status, status) << r;
    const std::vector<std::string> lines = lines_of(r.out);
    // Exactly one line: the whole output is a single JSON value.
    EXPECT_EQ(lines.size(), 1u) << r;
    // With no callback and exceptions off, bad JSON yields a discarded value instead of throwing.
    // The failure is recorded, and null is returned in its place.
    json parsed = json::parse(r.out, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << r;
    return parsed.is_discarded() ? json() : parsed;
  }
};

TEST_F(ToolJsonOutputTest, InfoGetNotesAndCheckGiveTheirObjects) {
  const std::string ds = dataset();
  const json info = run_json({"info", ds, "--json"});
  // 2 records from the fixture's two puts, and key_length 8 from --key-length.
  EXPECT_EQ(info.value("records", -1), 2);
  EXPECT_EQ(info.value("page_size", -1), 2048);
  EXPECT_EQ(info.value("key_length", -1), 8);
  EXPECT_EQ(info.value("layout", ""), "X10$,$");
  // Only the presence of these members is checked, not their values.
  for (const char* member :
       {"pages_in_use", "free_pages", "reserved", "initial_pages",
        "growth_pages", "free_note_bytes"}) {
    EXPECT_TRUE(info.contains(member)) << member;
  }

  // The key comes back with its backslash doubled and the FF byte written as the text \xFF. The FE
  // byte of the field value is escaped the same way.
  const json odd = run_json({"get", ds, kOddKey, "--json"});
  EXPECT_EQ(odd.value("key", ""), kOddKeyText);
  EXPECT_EQ(odd.value("fields", json()), json({"red", "v\\xFE"}));
  // Looking up by key number 1 with "blue" still reports the primary key. The 1500-byte field
  // comes back whole.
  const json blue =
      run_json({"get", ds, "blue", "--key-number", "1", "--json"});
  EXPECT_EQ(blue.value("key", ""), "b200");
  ASSERT_EQ(blue.value("fields", json()).size(), 2u);
  EXPECT_EQ(blue["fields"][1], std::string(1500, 'x'));
  // A missing key gives status 1 and nothing on stdout, not even a JSON null.
  const ToolRun missing = ordx({"get", ds, "none", "--json"});
  EXPECT_EQ(missing.status, 1) << missing;
  EXPECT_EQ(missing.out, "");

  EXPECT_EQ(run_json({"notes", ds, "--json"}),
            json({{"notes", json::array({"colour"})}}));
  // A sound dataset reports findings as an empty array, not as an absent member.
  EXPECT_EQ(run_json({"check", ds, "--json"}),
            json({{"sound", true}, {"findings", json::array()}}));
}

// list --json writes a line per record: on the primary key the lines of
// export --format json, on a secondary key its value first.
TEST_F(ToolJsonOutputTest, ListGivesOneObjectPerRecord) {
  const std::string ds = dataset();
  const ToolRun list = ordx({"list", ds, "--json"});
  const ToolRun exported = ordx({"export", ds, "--format", "json"});
  ASSERT_EQ(list.status, 0) << list;
  ASSERT_EQ(exported.status, 0) << exported;
  // Byte-for-byte equal: on the primary key, list --json is export's JSON output.
  EXPECT_EQ(list.out, exported.out);
  const std::vector<std::string> lines = lines_of(list.out);
  ASSERT_EQ(lines.size(), 2u) << list;
  const json first = json::parse(lines[0], nullptr, false);
  ASSERT_FALSE(first.is_discarded()) << lines[0];
  EXPECT_EQ(first.value("key", ""), "b200");
  EXPECT_EQ(first.value("field1", ""), "blue");

  const ToolRun by_colour =
      ordx({"list", ds, "--key-number", "1", "--keys-only", "--json"});
  ASSERT_EQ(by_colour.status, 0) << by_colour;
  std::vector<json> objects;
  for (const std::string& line : lines_of(by_colour.out)) {
    objects.push_back(json::parse(line, nullptr, false));
  }
  EXPECT_EQ(objects,
            (std::vector<json>{{{"value", "blue"}, {"key", "b200"}},
                               {{"value", "red"}, {"key", kOddKeyText}}}));
  // `{"value":` is 9 characters long, so this checks that the first line's object begins with
  // value.
  EXPECT_EQ(by_colour.out.substr(0, 9), "{\"value\":") << "the value first";
}

TEST_F(ToolJsonOutputTest, NoNotesIsAnEmptyList) {
  // A second dataset, created with defaults, that has no notes.
  const std::string ds = dataset("plain");
  ASSERT_EQ(ordx({"create", ds}).status, 0);
  EXPECT_EQ(run_json({"notes", ds, "--json"}),
            json({{"notes", json::array()}}));
}

TEST_F(ToolJsonOutputTest, CheckFindingsHaveKindPageAndMessage) {
  // XOR with 0x5A always changes the key count byte in the map file, so check finds exactly one
  // key-count problem and exits 1.
  Bytes map = read_file(file('M'));
  map[recmgr::format::kKeyCountOffset] ^= 0x5A;
  write_file(file('M'), map);
  const json check = run_json({"check", dataset(), "--json"}, 1);
  EXPECT_EQ(check.value("sound", true), false);
  ASSERT_EQ(check.value("findings", json()).size(), 1u) << check;
  const json& finding = check["findings"][0];
  EXPECT_EQ(finding.value("kind", ""), "key-count");
  // The page member must be present and null for this finding.
  EXPECT_TRUE(finding["page"].is_null());
  EXPECT_NE(finding.value("message", "").find("keyCount"), std::string::npos);
}

TEST_F(ToolJsonOutputTest, DumpAndStatGiveTheFilesContents) {
  const json dump = run_json({"dump", dataset(), "--json"});
  EXPECT_EQ(dump["header"].value("pageSize", 0), 2048);
  // The signature's last byte is zero and is shown as \x00 text.
  EXPECT_EQ(dump["header"].value("signature", ""), "ORDEX20\\x00");
  EXPECT_EQ(dump["header"].value("recordCount", 0), 2);
  EXPECT_EQ(dump.value("map", json()),
            json::array({{{"position", 1}, {"page", 1}, {"flags", 0}}}));
  EXPECT_EQ(dump.value("slots", json()).size(), 1u);
  ASSERT_EQ(dump.value("pages", json()).size(), 1u);
  std::vector<int> b200_fragments;
  bool odd_key = false;
  // Entry keys are escaped the same way as the get and list output.
  for (const json& e : dump["pages"][0]["entries"]) {
    // Primary keys are stored after a FEh byte.
    if (e.value("key", "") == "\\xFEb200") {
      b200_fragments.push_back(e.value("fragment", 0));
    }
    odd_key |= e.value("key", "") == "\\xFE" + kOddKeyText;
  }
  // b200's 1500-byte field is stored in two entries, which must carry fragment values 1 and then
  // -2 in dump order.
  EXPECT_EQ(b200_fragments, std::vector<int>({1, -2}));
  EXPECT_TRUE(odd_key) << dump;
  const json colour = {{"name", "colour"}, {"value", "green"}};
  bool has_colour = false;
  // The notes are searched rather than indexed, because the dump holds more than the one note
  // added (stat counts 2).
  for (const json& n : dump["notes"]) has_colour |= n == colour;
  EXPECT_TRUE(has_colour) << dump;
  EXPECT_EQ(dump.value("problems", json()), json::array());

  const json stat = run_json({"stat", dataset(), "--json"});
  EXPECT_EQ(stat.value("records", 0), 4);  // two primary, two secondary
  EXPECT_EQ(stat.value("fragments_max", 0), 2);
  // Only the number of fill values is checked, 10.
  EXPECT_EQ(stat.value("fill", json()).size(), 10u);
  EXPECT_EQ(stat["largest_record"].value("key", ""), "\\xFEb200");
  EXPECT_EQ(stat.value("notes", 0), 2);
  EXPECT_EQ(stat.value("problems", json()), json::array());
}

TEST_F(ToolJsonOutputTest, DumpOfADamagedCopyListsItsProblems) {
  // 600 bytes of EE are shorter than a header, so nothing in the header is read: header is an
  // empty object, the single problem says so, and the status is 1.
  write_file(file('M'), Bytes(600, 0xEE));
  const json dump = run_json({"dump", dataset(), "--json"}, 1);
  EXPECT_EQ(dump.value("header", json()), json::object());
  ASSERT_EQ(dump.value("problems", json()).size(), 1u) << dump;
  EXPECT_NE(dump["problems"][0].get<std::string>().find("less than the header"),
            std::string::npos);
}

}  // namespace
}  // namespace tools::testing
