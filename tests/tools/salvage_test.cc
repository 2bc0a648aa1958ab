// Tests of ordx salvage: the records of a dataset whose page map, first-key
// file and one data page are damaged are read back from the other pages
// into a new, sound dataset, exactly as they were put, with the damaged
// page and the records it broke reported; a sound dataset salvages to the
// same export; the refusals (no dataset, one open elsewhere, NEWNAME taken).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstddef>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "recmgr/format/header_format.h"
#include "recmgr/format/page_format.h"
#include "tests/tools/tool_runner.h"

namespace tools::testing {
namespace {

constexpr std::size_t kPageSize = 2048;  // every dataset ODXCREATE makes
constexpr int kRecords = 300;
const char* const kLayout = "X6$,$,&";

// The physical pages each record's fragments stand on, from `ordx dump`.
using PagesOfKeys = std::map<std::string, std::set<int>>;

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
  return fields;
}

// The key of an export line (no key here needs quoting).
std::string export_key(const std::string& line) {
  return line.substr(0, line.find(','));
}

class ToolSalvageTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ASSERT_EQ(
        ordx({"create", dataset(), "--key-length", "10", "--layout", kLayout})
            .status,
        0);
    std::string rows;
    for (int i = 0; i < kRecords; ++i) {
      // Every tenth record takes more than one entry, so that some
      // records run across pages.
      const std::string text =
          i % 10 == 0 ? std::string(3000, static_cast<char>('a' + i % 26))
                      : "the record of key " + std::to_string(i) + " padded";
      rows += "key" + std::to_string(1000 + i) + ",G" + std::to_string(i % 7) +
              "," + text + "," + std::to_string(i * 37 - 900) + "\n";
    }
    write_text("rows.csv", rows);
    const ToolRun import = ordx({"import", dataset(), path("rows.csv")});
    ASSERT_EQ(import.status, 0) << import;
    ASSERT_EQ(ordx({"note", dataset(), "owner", "the tests"}).status, 0);
    const ToolRun exported = ordx({"export", dataset(), "--with-notes"});
    ASSERT_EQ(exported.status, 0) << exported;
    put_lines_ = lines_of(exported.out);
    ASSERT_EQ(put_lines_.size(), kRecords + 1u);
  }

  PagesOfKeys pages_of_keys() {
    const ToolRun dump = ordx({"dump", dataset()});
    EXPECT_EQ(dump.status, 0) << dump;
    PagesOfKeys pages;
    for (const std::string& line : lines_of(dump.out)) {
      const auto f = fields_of(line);
      if (f.size() == 5 && f[0] == "entry" && f[2].rfind("\\xFE", 0) == 0) {
        pages[f[2].substr(4)].insert(std::stoi(f[1]));
      }
    }
    return pages;
  }

  // Runs ordx and expects it to succeed without a word on stderr.
  std::string ok(const std::vector<std::string>& args) {
    const ToolRun r = ordx(args);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.err, "") << r;
    return r.out;
  }

  std::vector<std::string> put_lines_;  // the export before any damage
};

TEST_F(ToolSalvageTest, DamagedMapFirstKeyFileAndPageGiveBackEveryOtherRecord) {
  const PagesOfKeys pages = pages_of_keys();
  ASSERT_EQ(pages.size(), static_cast<std::size_t>(kRecords));
  // The damaged page: one that holds part of a record running across
  // pages, so that the salvage meets a broken chain too.
  int damaged = 0;
  for (const auto& [key, on] : pages) {
    if (on.size() > 1) {
      damaged = *on.rbegin();
      break;
    }
  }
  ASSERT_NE(damaged, 0) << "no record runs across pages";
  std::vector<std::string> kept;
  std::vector<std::string> broken;
  for (const std::string& line : put_lines_) {
    if (line.rfind("#note,", 0) == 0) {
      kept.push_back(line);
      continue;
    }
    const auto& on = pages.at(export_key(line));
    if (on.count(damaged) == 0) {
      kept.push_back(line);
    } else if (on.size() > 1) {
      broken.push_back(export_key(line));
    }
  }
  ASSERT_FALSE(broken.empty());

  Bytes map = read_file(file('M'));
  for (std::size_t i = recmgr::format::kMapOffset; i < map.size(); ++i) {
    map[i] = static_cast<uint8_t>(0xC3 ^ i);
  }
  write_file(file('M'), map);
  Bytes slots = read_file(file('F'));
  for (uint8_t& b : slots) b ^= 0x5A;
  write_file(file('F'), slots);
  poke(file('D'), (damaged - 1) * kPageSize + recmgr::format::kUsedLengthOffset,
       {0xFF});
  const ToolRun refused = ordx({"get", dataset(), "key1001"});
  EXPECT_EQ(refused.status, 3) << "the record manager should refuse it";
  const std::vector<Bytes> before = {read_file(file('D')), read_file(file('F')),
                                     read_file(file('M'))};

  const ToolRun salvage = ordx({"salvage", dataset(), dataset("new")});
  EXPECT_EQ(salvage.status, 1) << salvage;
  EXPECT_NE(
      salvage.err.find("page " + std::to_string(damaged) + " cannot be read"),
      std::string::npos)
      << salvage;
  for (const std::string& key : broken) {
    EXPECT_NE(salvage.err.find("record '" + key + "'"), std::string::npos)
        << key << "\n"
        << salvage;
  }
  EXPECT_EQ(salvage.out, std::to_string(kept.size() - 1) +
                             " records salvaged, 1 pages unreadable, " +
                             std::to_string(broken.size()) + " records lost\n");
  EXPECT_EQ(before,
            (std::vector<Bytes>{read_file(file('D')), read_file(file('F')),
                                read_file(file('M'))}))
      << "salvage wrote to the damaged dataset";

  EXPECT_EQ(ok({"check", dataset("new")}), "sound\n");
  EXPECT_EQ(lines_of(ok({"export", dataset("new"), "--with-notes"})), kept);
  const std::string& some = kept.front();
  EXPECT_EQ(lines_of(ok({"get", dataset("new"), export_key(some)})).size(), 1u);
  // The secondary index was rebuilt from the records.
  std::size_t in_g3 = 0;
  for (const std::string& line : kept) {
    in_g3 += line.find(",G3,") != std::string::npos;
  }
  EXPECT_EQ(lines_of(ok({"list", dataset("new"), "--key-number", "1",
                         "--prefix", "G3", "--keys-only"}))
                .size(),
            in_g3);
}

TEST_F(ToolSalvageTest, SoundDatasetSalvagesToTheSameExport) {
  EXPECT_EQ(ok({"salvage", dataset(), dataset("new")}),
            "300 records salvaged, 0 pages unreadable, 0 records lost\n");
  EXPECT_EQ(lines_of(ok({"export", dataset("new"), "--with-notes"})),
            put_lines_);
  EXPECT_EQ(ok({"export", dataset("new"), "--key-number", "1"}),
            ok({"export", dataset(), "--key-number", "1"}));
  EXPECT_EQ(ok({"info", dataset("new")}), ok({"info", dataset()}));
}

// The new dataset has the source's pages: one that needed large pages to
// hold its records needs them again.
TEST_F(ToolSalvageTest, SalvageKeepsTheSourcesPageSize) {
  ASSERT_EQ(ordx({"create", dataset("big"), "--key-length", "10", "--layout",
                  kLayout, "--page-size", "32768"})
                .status,
            0);
  ok({"import", dataset("big"), path("rows.csv")});
  EXPECT_EQ(ok({"salvage", dataset("big"), dataset("new")}),
            "300 records salvaged, 0 pages unreadable, 0 records lost\n");
  const std::string info = ok({"info", dataset("new")});
  EXPECT_NE(info.find("page size\t32768\n"), std::string::npos) << info;
  EXPECT_EQ(info, ok({"info", dataset("big")}));
}

TEST_F(ToolSalvageTest, UnreadableHeaderNeedsTheLayoutGiven) {
  write_file(file('M'), Bytes(100, 0xEE));
  const ToolRun refused = ordx({"salvage", dataset(), dataset("new")});
  EXPECT_EQ(refused.status, 3) << refused;
  EXPECT_NE(refused.err.find("give --layout and --key-length"),
            std::string::npos)
      << refused;
  EXPECT_FALSE(exists(file('D', "new")));

  const ToolRun given = ordx({"salvage", dataset(), dataset("new"), "--layout",
                              kLayout, "--key-length", "10"});
  // The notes were in the header: something was lost.
  EXPECT_EQ(given.status, 1) << given;
  EXPECT_EQ(given.out,
            "300 records salvaged, 0 pages unreadable, 0 records lost\n");
  std::vector<std::string> records(put_lines_.begin(), put_lines_.end() - 1);
  EXPECT_EQ(lines_of(ok({"export", dataset("new")})), records);
}

TEST_F(ToolSalvageTest, RefusesAMissingOrBusyDatasetAndAnExistingNewName) {
  ASSERT_EQ(ordx({"create", dataset("taken")}).status, 0);
  const Bytes taken = read_file(file('M', "taken"));
  const struct {
    std::string from;
    std::string to;
    const char* says;
  } cases[] = {
      {dataset("absent"), dataset("new"), "does not exist"},
      {dataset(), dataset("taken"), "exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const ToolRun r = ordx({"salvage", c.from, c.to});
    EXPECT_EQ(r.status, 3) << r;
    EXPECT_EQ(r.out, "") << r;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r;
  }
  EXPECT_FALSE(exists(file('D', "new")));
  EXPECT_EQ(read_file(file('M', "taken")), taken);

  // Another program holding the lock file has the dataset open.
  const int held =
      ::open(file('L').c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const ToolRun busy = ordx({"salvage", dataset(), dataset("new")});
  ::close(held);
  EXPECT_EQ(busy.status, 4) << busy;
  EXPECT_NE(busy.err.find("is open in another program"), std::string::npos)
      << busy;
  EXPECT_FALSE(exists(file('D', "new")));
}

}  // namespace
}  // namespace tools::testing
