// tests/recmgr/check/check_dataset_test.cc - the structural checker: a
// sound dataset gives no problem, and each kind of damage done to its files
// is reported as exactly that problem, at that page.
#include "recmgr/check/check_dataset.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "recmgr/engine/page.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "tests/recmgr/support/dataset_fixture.h"

namespace recmgr::engine {
namespace {

using check::Problem;
using check::ProblemKind;
using testing::Bytes;
using testing::DatasetTest;
using testing::sample_plan;

// Where the page map starts in the map file.
constexpr std::size_t kMapAt = format::kHeaderSize;

// A problem as kind and page, which is what the cases compare.
struct Found {
  // The defaulted == lets vectors of Found be compared directly by EXPECT_EQ, and PrintTo, found
  // by argument-dependent lookup, prints each one as kind@page.
  ProblemKind kind;
  uint32_t page;
  bool operator==(const Found&) const = default;
};

// Keeps the checker's order and drops the messages, so each expected list must follow the order in
// which problems are reported.
std::vector<Found> found(const std::vector<Problem>& problems) {
  std::vector<Found> out;
  for (const Problem& p : problems) out.push_back({p.kind, p.page});
  return out;
}

void PrintTo(const Found& f, std::ostream* os) {
  *os << check::problem_kind_name(f.kind) << "@" << f.page;
}

class CheckDatasetTest : public DatasetTest {
 public:  // for the damage functions of the case table
  std::vector<Problem> run() {
    return check::check_dataset(check::dataset_files(data_path()));
  }
  // The offset in the data file of the entry under `key` on physical page
  // `page` (the first such entry).
  std::size_t entry_offset(uint32_t page, const std::string& key) {
    // Walks the page's entries from kFirstEntryOffset, each next one at offset + length, until
    // entry_at yields none. Physical page n starts at (n - 1) * pageSize; for example, page 3 with
    // an entry at 40 gives 2 * 1024 + 40 = 2088.
    const Bytes image = disk_page(page);
    for (auto e = entry_at(image, format::kFirstEntryOffset); e;
         e = entry_at(image, e->offset + e->length)) {
      if (std::string(e->key.begin(), e->key.end()) == key) {
        return std::size_t{page - 1} * plan_.pageSize + e->offset;
      }
    }
    // Returns 0 after recording the failure, so the calling damage function still completes.
    ADD_FAILURE() << key << " not on page " << page;
    return 0;
  }
  // Overwrites the key bytes of that entry in place. The new key has the same length as the old
  // one, so the page still walks.
  void poke_key(uint32_t page, const std::string& key, const std::string& to) {
    poke(data_path(), entry_offset(page, key) + format::kEntryKeyOffset,
         testing::key_bytes(to));
  }
};

// Both sample plans, including the one with empty pages, must check clean, and so must a plan
// without a first-key file.
TEST_F(CheckDatasetTest, SoundDatasetsHaveNoProblem) {
  for (const auto& plan : {sample_plan(), testing::sample_with_empty_pages()}) {
    write_dataset(plan);
    const auto problems = run();
    EXPECT_TRUE(problems.empty()) << describe(problems);
  }
  auto plan = sample_plan();
  plan.withIndex = false;  // a dataset may work without a first-key file
  write_dataset(plan);
  EXPECT_TRUE(run().empty()) << describe(run());
}

TEST_F(CheckDatasetTest, EachDamageIsReportedWhereItIs) {
  // The sample: positions 1 to 6 on physical pages 3, 1, 4, 2, 6, 5;
  // 13 records; keySlotSize 40.
  struct Case {
    const char* note;
    std::function<void(CheckDatasetTest&)> damage;
    std::vector<Found> expected;
  };
  const std::vector<Case> cases = {
      {"an entry length flipped",
       [](CheckDatasetTest& t) {
         // Writing 0xFF, 0x7F at the start of page 1's "date" entry makes page 1 fail to walk.
         t.poke(t.data_path(), t.entry_offset(1, "date"), {0xFF, 0x7F});
       },
       {{ProblemKind::kPageInvalid, 1}}},
      {"a usedLength one too long",
       [](CheckDatasetTest& t) {
         const Bytes page = t.disk_page(5);
         // Physical page 5 starts at 4 * 1024. The used length plus one is stored low byte first,
         // so 700 would become 0xBD, 0x02.
         t.poke(t.data_path(), 4 * 1024 + format::kUsedLengthOffset,
                {static_cast<uint8_t>(used_length(page) + 1),
                 static_cast<uint8_t>((used_length(page) + 1) >> 8)});
       },
       {{ProblemKind::kPageInvalid, 5}}},
      {"a key inside a page changed",
       [](CheckDatasetTest& t) { t.poke_key(1, "date", "zate"); },
       {{ProblemKind::kKeyOrder, 1}}},
      {"keys swapped across pages",
       [](CheckDatasetTest& t) {
         // Swapping "date" and "kiwi" between pages 1 and 2 breaks key order on both pages.
         t.poke_key(1, "date", "kiwi");
         t.poke_key(2, "kiwi", "date");
       },
       {{ProblemKind::kKeyOrder, 1}, {ProblemKind::kKeyOrder, 2}}},
      {"a page's first key below the page before",
       [](CheckDatasetTest& t) { t.poke_key(6, "lemon", "aemon"); },
       {{ProblemKind::kKeyOrder, 6}, {ProblemKind::kFirstKeySlot, 6}}},
      {"a first-key slot changed",
       [](CheckDatasetTest& t) { t.poke(t.index_path(), 3 * 40 + 2, {'g'}); },
       {{ProblemKind::kFirstKeySlot, 4}}},
      {"a middle fragment renumbered",
       [](CheckDatasetTest& t) {
         const auto at = t.entry_offset(3, "cherry");  // cherry:1
         t.poke(t.data_path(), at + 311 + format::kEntryFragmentOffset, {3, 0});
       },
       {{ProblemKind::kFragmentChain, 3}, {ProblemKind::kFragmentChain, 1}}},
      {"keyCount changed",
       [](CheckDatasetTest& t) {
         // Sets keyCount to 12 against the sample's 13 records, stored in four bytes, low byte
         // first.
         t.poke(t.map_path(), format::kKeyCountOffset, {12, 0, 0, 0});
       },
       {{ProblemKind::kKeyCount, 0}}},
      {"the data file shortened by a page",
       [](CheckDatasetTest& t) { t.truncate_file(t.data_path(), 5 * 1024); },
       {{ProblemKind::kFileLength, 0}}},
      {"the map file shortened by an entry",
       [](CheckDatasetTest& t) { t.truncate_file(t.map_path(), kMapAt + 20); },
       {{ProblemKind::kFileLength, 0}}},
      {"the first-key file shortened by a slot",
       [](CheckDatasetTest& t) { t.truncate_file(t.index_path(), 5 * 40); },
       {{ProblemKind::kFileLength, 0}, {ProblemKind::kFirstKeySlot, 6}}},
      {"a page named twice in the map",
       [](CheckDatasetTest& t) { t.poke(t.map_path(), kMapAt + 4, {3}); },
       {{ProblemKind::kPageMap, 0}}},
      {"a flag byte in the map",
       [](CheckDatasetTest& t) { t.poke(t.map_path(), kMapAt + 3, {0x80}); },
       {{ProblemKind::kPageMap, 0}}},
      {"a byte past a page's used length",
       [](CheckDatasetTest& t) { t.poke(t.data_path(), 2 * 1024 - 1, {1}); },
       {{ProblemKind::kPageDirty, 2}}},
      {"a reserved header word",
       [](CheckDatasetTest& t) {
         t.poke(t.map_path(), format::kReserved16Offset, {1});
       },
       {{ProblemKind::kHeaderField, 0}}},
  };
  // Each case starts from a freshly written sample, so damage from one case never carries into the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    write_dataset(sample_plan());
    c.damage(*this);
    const auto problems = run();
    EXPECT_EQ(found(problems), c.expected) << describe(problems);
  }
}

// A header that cannot be used yields exactly one problem, naming pageSize, and no further checks.
// A missing map file yields a single kFileUnreadable.
TEST_F(CheckDatasetTest, UnusableHeaderEndsTheCheck) {
  write_dataset(sample_plan());
  poke(map_path(), format::kPageSizeOffset, {0xE8, 0x03});  // 1000
  const auto problems = run();
  ASSERT_EQ(problems.size(), 1u) << describe(problems);
  EXPECT_EQ(problems[0].kind, ProblemKind::kHeaderField);
  EXPECT_NE(problems[0].message.find("pageSize"), std::string::npos);
  std::filesystem::remove(map_path());
  const auto missing = run();
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].kind, ProblemKind::kFileUnreadable);
}

}  // namespace
}  // namespace recmgr::engine
