// Tests of what ordx check tells from the records and the layout: each
// seeded fault (an index key removed or changed on its page, a field
// changed behind the index's back, a header count changed, a page byte
// flipped, a record overwritten so that it cannot be decoded) is a finding
// naming its page, entry and key, in the text and the JSON output; a sound
// dataset gives none; a dataset that is missing or open in another program
// is no finding.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "recmgr/check/page_walk.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/page_format.h"
#include "tests/tools/tool_runner.h"

namespace tools::testing {
namespace {

constexpr std::size_t kPageSize = 2048;  // every dataset ODXCREATE makes
constexpr int kRecords = 80;
constexpr uint8_t kPrimaryTag = 0xFE;
constexpr uint8_t kFieldOneTag = 0x61;

std::string record_key(int i) { return "key" + std::to_string(1000 + i); }

// The index key of the secondary value `value` of field 1 of `key`.
std::string index_key(const std::string& value, const std::string& key) {
  return std::string(1, static_cast<char>(kFieldOneTag)) + value + '\x01' + key;
}

// An entry found on the data pages by its key.
struct Located {
  uint32_t page = 0;        // physical, 1-based
  uint32_t entry = 0;       // 1-based on its page
  std::size_t at = 0;       // the entry's offset in the data file
  std::size_t length = 0;   // the whole entry
  std::size_t data_at = 0;  // its data's offset in the data file
};

Located locate(const Bytes& data, const std::string& key) {
  std::vector<recmgr::check::PageEntry> entries;
  for (std::size_t p = 0; p + kPageSize <= data.size(); p += kPageSize) {
    const std::span<const uint8_t> page(data.data() + p, kPageSize);
    (void)recmgr::check::walk_page(page, entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& e = entries[i];
      if (std::string(e.key.begin(), e.key.end()) != key) continue;
      return {static_cast<uint32_t>(p / kPageSize + 1),
              static_cast<uint32_t>(i + 1), p + e.offset,
              recmgr::format::load_u16(page, e.offset),
              p + static_cast<std::size_t>(e.data.data() - page.data())};
    }
  }
  ADD_FAILURE() << "no entry " << key;
  return {};
}

// Takes an entry off its page as the engine would: the entries after it,
// the terminator and the stamp move down, usedLength shrinks, the freed
// bytes become 0.
void remove_entry(Bytes& data, const Located& e) {
  const std::size_t page = (e.page - 1) * kPageSize;
  const std::size_t used =
      recmgr::format::load_u16(std::span<const uint8_t>(data).subspan(page),
                               recmgr::format::kUsedLengthOffset);
  const auto begin = data.begin() + static_cast<long>(e.at);
  const auto end = data.begin() + static_cast<long>(page + used);
  std::rotate(begin, begin + static_cast<long>(e.length), end);
  std::fill(end - static_cast<long>(e.length), end, uint8_t{0});
  ASSERT_TRUE(recmgr::format::store_u16(
      std::span<uint8_t>(data).subspan(page), recmgr::format::kUsedLengthOffset,
      static_cast<uint16_t>(used - e.length)));
}

void add_to_u32(Bytes& file, std::size_t offset, int32_t delta) {
  const uint32_t value = recmgr::format::load_u32(file, offset);
  ASSERT_TRUE(recmgr::format::store_u32(file, offset,
                                        value + static_cast<uint32_t>(delta)));
}

class ToolCheckRecordsTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ASSERT_EQ(ordx({"create", dataset(), "--key-length", "10", "--layout",
                    "X6$,$,&,X$*5"})
                  .status,
              0);
    std::string rows;
    for (int i = 0; i < kRecords; ++i) {
      rows += record_key(i) + ",G" + std::to_string(i % 5) + ",text of " +
              std::to_string(i) + " padded out to fill pages," +
              std::to_string(i) + ",F" + std::to_string(i % 3) + "\n";
    }
    write_text("rows.csv", rows);
    const ToolRun import = ordx({"import", dataset(), path("rows.csv")});
    ASSERT_EQ(import.status, 0) << import;
    sound_ = {read_file(file('D')), read_file(file('M'))};
  }

  std::string primary(int i) const {
    return std::string(1, static_cast<char>(kPrimaryTag)) + record_key(i);
  }

  // An index key of field 1 that is not the first entry of its page, so
  // that taking it off leaves the first-key slots right.
  Located removable_index_key(const Bytes& data, int& record) const {
    for (int i = 1; i < kRecords; i += 5) {
      const Located e = locate(data, index_key("G1", record_key(i)));
      if (e.entry > 1) {
        record = i;
        return e;
      }
    }
    ADD_FAILURE() << "every G1 index key is first on its page";
    return {};
  }

  std::vector<Bytes> sound_;  // data and map files as made
};

TEST_F(ToolCheckRecordsTest, SoundDatasetHasNoFinding) {
  const ToolRun check = ordx({"check", dataset()});
  EXPECT_EQ(check.status, 0) << check;
  EXPECT_EQ(check.out, "sound\n");
  EXPECT_EQ(check.err, "");
}

TEST_F(ToolCheckRecordsTest, EachSeededFaultIsAFindingNamingPageEntryAndKey) {
  struct Case {
    const char* name;
    // Damages the data and map files; returns what the finding must say.
    std::function<std::vector<std::string>(Bytes& data, Bytes& map)> seed;
    const char* kind;
  };
  const Case cases[] = {
      {"index key taken off its page",
       [&](Bytes& data, Bytes& map) {
         int i = 0;
         const Located e = removable_index_key(data, i);
         remove_entry(data, e);
         add_to_u32(map, recmgr::format::kKeyCountOffset,
                    -1);  // keyCount stays right
         const Located r = locate(data, primary(i));
         return std::vector<std::string>{
             "record '" + record_key(i) + "' (page " + std::to_string(r.page) +
                 ", entry " + std::to_string(r.entry) + ") field 1 holds 'G1'",
             "no key"};
       },
       "secondary-missing"},
      {"field changed behind the index's back",
       [&](Bytes& data, Bytes&) {
         const Located r = locate(data, primary(7));
         // Field 1 ($): a length word, then "G2".
         data[r.data_at + 2] = 'Q';
         const Located k = locate(data, index_key("G2", record_key(7)));
         return std::vector<std::string>{
             "secondary key 'aG2",
             record_key(7) + "' (page " + std::to_string(k.page) + ", entry " +
                 std::to_string(k.entry) + ")",
             "field 1 holds 'Q2'"};
       },
       "secondary-stray"},
      {"index key changed on its page",
       [&](Bytes& data, Bytes&) {
         const Located k = locate(data, index_key("G3", record_key(8)));
         data[k.at + recmgr::format::kEntryKeyOffset + 1] = 'g';  // "g3"
         data[k.at + recmgr::format::kEntryKeyOffset + 2] = '9';  // "g9"
         return std::vector<std::string>{
             "secondary key 'ag9",
             record_key(8) + "' (page " + std::to_string(k.page) + ", entry " +
                 std::to_string(k.entry) + ")",
             "field 1 holds 'G3'"};
       },
       "secondary-stray"},
      {"recordCount changed",
       [&](Bytes&, Bytes& map) {
         add_to_u32(map, recmgr::format::kRecordCountOffset, 1);
         return std::vector<std::string>{"recordCount is 81 but 80 records"};
       },
       "record-count"},
      {"a string length byte flipped",
       [&](Bytes& data, Bytes&) {
         const Located r = locate(data, primary(20));
         data[r.data_at + 1] ^= 0x40;  // field 1's length above the data's
         return std::vector<std::string>{
             "record '" + record_key(20) + "' (page " + std::to_string(r.page) +
                 ", entry " + std::to_string(r.entry) + ")",
             "field 1"};
       },
       "record-undecodable"},
      {"a record overwritten",
       [&](Bytes& data, Bytes&) {
         const Located r = locate(data, primary(33));
         std::fill(data.begin() + static_cast<long>(r.data_at),
                   data.begin() + static_cast<long>(r.at + r.length),
                   uint8_t{0xA7});
         return std::vector<std::string>{
             "record '" + record_key(33) + "' (page " + std::to_string(r.page) +
                 ", entry " + std::to_string(r.entry) + ")",
             "cannot be decoded"};
       },
       "record-undecodable"},
      {"a page's usedLength flipped",
       [&](Bytes& data, Bytes&) {
         data[kPageSize + recmgr::format::kUsedLengthOffset] ^= 0x21;
         return std::vector<std::string>{"page 2 ", "fails validation"};
       },
       "page-invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = sound_[0];
    Bytes map = sound_[1];
    const std::vector<std::string> says = c.seed(data, map);
    write_file(file('D'), data);
    write_file(file('M'), map);

    const ToolRun check = ordx({"check", dataset()});
    EXPECT_EQ(check.status, 1) << check;
    std::string finding;
    for (const std::string& line : lines_of(check.out)) {
      if (line.rfind(std::string(c.kind) + "\t", 0) == 0) finding = line;
    }
    ASSERT_NE(finding, "") << check;
    for (const std::string& part : says) {
      EXPECT_NE(finding.find(part), std::string::npos) << part << "\n" << check;
    }

    const ToolRun json = ordx({"check", dataset(), "--json"});
    EXPECT_EQ(json.status, 1) << json;
    const auto object = nlohmann::json::parse(json.out);
    EXPECT_FALSE(object["sound"].get<bool>());
    bool in_json = false;
    for (const auto& f : object["findings"]) in_json |= f["kind"] == c.kind;
    EXPECT_TRUE(in_json) << json;

    write_file(file('D'), sound_[0]);
    write_file(file('M'), sound_[1]);
  }
}

// The fault a user met: check said sound while get of a record failed.
TEST_F(ToolCheckRecordsTest, ARecordGetCannotReadIsAFinding) {
  Bytes data = read_file(file('D'));
  const Located r = locate(data, primary(41));
  data[r.data_at + 1] ^= 0x40;
  write_file(file('D'), data);
  const ToolRun get = ordx({"get", dataset(), record_key(41)});
  EXPECT_EQ(get.status, 3) << get;
  EXPECT_NE(get.err.find("502"), std::string::npos) << get;
  const ToolRun check = ordx({"check", dataset()});
  EXPECT_EQ(check.status, 1) << check;
  EXPECT_NE(
      check.out.find("record-undecodable\tpage " + std::to_string(r.page) +
                     "\trecord '" + record_key(41) + "'"),
      std::string::npos)
      << check;
}

// A put that changes only a value's letter case keeps its index key: the
// check compares values as the key order does.
TEST_F(ToolCheckRecordsTest, ValueChangedInLetterCaseOnlyIsSound) {
  ASSERT_EQ(
      ordx({"put", dataset(), record_key(3), "g3", "x", "3", "f0"}).status, 0);
  const ToolRun check = ordx({"check", dataset()});
  EXPECT_EQ(check.status, 0) << check;
  EXPECT_EQ(check.out, "sound\n");
}

TEST_F(ToolCheckRecordsTest, MissingOrBusyDatasetIsNoFinding) {
  const ToolRun missing = ordx({"check", dataset("absent")});
  EXPECT_EQ(missing.status, 3) << missing;
  EXPECT_EQ(missing.out, "") << missing;
  EXPECT_NE(missing.err.find("does not exist"), std::string::npos) << missing;

  // Another program holding the lock file has the dataset open.
  const int held =
      ::open(file('L').c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const ToolRun busy = ordx({"check", dataset()});
  const ToolRun busy_json = ordx({"check", dataset(), "--json"});
  ::close(held);
  for (const ToolRun& r : {busy, busy_json}) {
    EXPECT_EQ(r.status, 4) << r;
    EXPECT_EQ(r.out, "") << r;
    EXPECT_NE(r.err.find("is open in another program"), std::string::npos) << r;
  }
  EXPECT_EQ(ordx({"check", dataset()}).status, 0);
}

}  // namespace
}  // namespace tools::testing
