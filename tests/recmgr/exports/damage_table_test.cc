// Damaged datasets through the exports. A dataset of a few hundred
// records (a secondary key, multi-fragment records, notes) is copied and
// damaged one way at a time, then opened and worked on. Whatever the
// damage, no call may give a wrong answer with a success code:
//   - a put that returns 0 is read back by the get right after it;
//   - a delete that returns 0 leaves the key not found;
//   - a walk never meets a key twice nor steps backwards;
//   - a record read under a key is never another key's record;
//   - where the damage leaves the pages whole (the first-key file or the
//     lock file damaged, swapped or missing) every answer is the right one;
//   - a call refuses for damage only where the checker names the damage
//     (or, since the checker does not decode records, where a record
//     cannot be decoded).
// The table runs at every page size of the table of page sizes: the pages
// damaged, the bytes added and the long records follow the page size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "recmgr/format/header_format.h"
#include "recmgr/format/map_format.h"
#include "tests/recmgr/exports/damaged_model.h"
#include "tests/recmgr/exports/library_driver.h"
#include "tests/recmgr/exports/model_layout.h"
#include "tests/recmgr/records/notes_info_fixture.h"
#include "tests/recmgr/support/page_sizes.h"

namespace recmgr::differential {
namespace {

using recmgr::testing::kLongestNotes;
using recmgr::testing::kReferencePageSize;
using recmgr::testing::kTestedPageSizes;
using recmgr::testing::PageSizeName;
using records::testing::NotesInfoTest;
using Bytes = std::vector<uint8_t>;

constexpr int16_t kKeyLength = 24;
constexpr int kNameMax = 20;
constexpr int kRecords = 250;
// Steps a walk takes at most: a damaged dataset must not make it loop.
constexpr int kMaxWalkSteps = 4 * kRecords;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return lines;
}

std::string key_of(int i) {
  std::string key = "Cust" + std::to_string(100000 + i * 7);
  if (i % 3 == 0) key[0] = 'c';
  if (i % 5 == 0) key[2] = 'S';
  return key;
}

// Each record tells its key in every field, so that a record read under
// another key shows; every twentieth is long enough for several fragments
// on pages of `page_size` bytes (over two pages where a record can be).
ModelRecord record_of(const std::string& key, int i, std::size_t page_size) {
  ModelRecord r;
  r.name = "n" + key;
  r.number = i * 7919;
  r.code = (key + "____________").substr(0, kFixedWidth);
  const std::size_t length =
      i % 20 == 0 ? std::min(2 * page_size + 300, kLongestNotes) : 40 + i % 60;
  for (std::size_t k = 0; r.notes.size() < length; ++k) {
    r.notes += key + ":" + std::to_string(k) + " ";
  }
  r.notes.resize(length);
  return r;
}

// The damages. `whole_pages`: the data and map files are untouched, so
// every answer must be exactly right. `mended_whole`: the open sees the
// first-key file is wrong, so the close leaves all of it right.
struct Damage {
  const char* name;
  bool whole_pages;
  bool mended_whole;
  std::function<void(NotesInfoTest&, std::mt19937&)> apply;
};

Bytes random_bytes(std::mt19937& rng, std::size_t n) {
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

std::size_t pick(std::mt19937& rng, std::size_t below) {
  return below == 0 ? 0 : rng() % below;
}

// Changes `file` of dataset "ds" with `change`.
void edit(NotesInfoTest& t, char letter,
          const std::function<void(Bytes&)>& change) {
  const std::string path = t.file(letter, "ds");
  Bytes bytes = t.read_file(path);
  change(bytes);
  t.write_file(path, bytes);
}

void flip_bits(NotesInfoTest& t, char letter, std::mt19937& rng, int n) {
  edit(t, letter, [&](Bytes& b) {
    for (int i = 0; i < n && !b.empty(); ++i) {
      b[pick(rng, b.size())] ^= static_cast<uint8_t>(1u << (rng() % 8));
    }
  });
}

void overwrite(NotesInfoTest& t, char letter, std::size_t from,
               std::size_t span, std::mt19937& rng, bool zeros) {
  edit(t, letter, [&](Bytes& b) {
    if (b.empty()) return;
    const std::size_t at = from + pick(rng, span);
    const Bytes junk = random_bytes(rng, 1 + pick(rng, 24));
    for (std::size_t k = 0; k < junk.size() && at + k < b.size(); ++k) {
      b[at + k] = zeros ? 0 : junk[k];
    }
  });
}

std::vector<Damage> damages() {
  return {
      {"data bits flipped", false, false,
       [](NotesInfoTest& t, std::mt19937& rng) { flip_bits(t, 'D', rng, 4); }},
      {"map bits flipped", false, false,
       [](NotesInfoTest& t, std::mt19937& rng) { flip_bits(t, 'M', rng, 2); }},
      {"header bytes overwritten", false, false,
       [](NotesInfoTest& t, std::mt19937& rng) {
         overwrite(t, 'M', 0, format::kHeaderSize, rng, false);
       }},
      {"page header overwritten", false, false,
       [](NotesInfoTest& t, std::mt19937& rng) {
         const std::size_t page_size = t.page_size_;
         const auto pages = t.file_size(t.file('D', "ds")) / page_size;
         const std::size_t page = pick(rng, static_cast<std::size_t>(pages));
         overwrite(t, 'D', page * page_size, 10, rng, false);
       }},
      {"data run zeroed", false, false,
       [](NotesInfoTest& t, std::mt19937& rng) {
         const auto size = static_cast<std::size_t>(t.file_size(t.file('D')));
         overwrite(t, 'D', 0, size, rng, true);
       }},
      {"data truncated", false, false,
       [](NotesInfoTest& t, std::mt19937& rng) {
         edit(t, 'D', [&](Bytes& b) { b.resize(pick(rng, b.size())); });
       }},
      {"data extended", false, false,
       [](NotesInfoTest& t, std::mt19937& rng) {
         edit(t, 'D', [&](Bytes& b) {
           const Bytes more =
               random_bytes(rng, 1 + pick(rng, 3 * std::size_t{t.page_size_}));
           b.insert(b.end(), more.begin(), more.end());
         });
       }},
      {"map entry names a page twice", false, false,
       [](NotesInfoTest& t, std::mt19937& rng) {
         edit(t, 'M', [&](Bytes& b) {
           const std::size_t entries =
               (b.size() - format::kMapOffset) / format::kMapEntrySize;
           const std::size_t from = pick(rng, entries);
           const std::size_t to = (from + 1 + pick(rng, entries - 1)) % entries;
           std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(
                                       format::kMapOffset + 4 * from),
                       4,
                       b.begin() + static_cast<std::ptrdiff_t>(
                                       format::kMapOffset + 4 * to));
         });
       }},
      {"map file is the data file", false, false,
       [](NotesInfoTest& t, std::mt19937&) {
         t.write_file(t.file('M'), t.read_file(t.file('D')));
       }},
      {"data file of another dataset", false, false,
       [](NotesInfoTest& t, std::mt19937&) {
         t.write_file(t.file('D'), t.read_file(t.file('D', "other")));
       }},
      {"first-key file random", true, true,
       [](NotesInfoTest& t, std::mt19937& rng) {
         const auto size = static_cast<std::size_t>(t.file_size(t.file('F')));
         t.write_file(t.file('F'), random_bytes(rng, size));
       }},
      {"first-key slots overwritten", true, false,
       [](NotesInfoTest& t, std::mt19937& rng) {
         for (int i = 0; i < 6; ++i) {
           const auto size = static_cast<std::size_t>(t.file_size(t.file('F')));
           overwrite(t, 'F', 0, size, rng, false);
         }
       }},
      {"first-key file of another dataset", true, true,
       [](NotesInfoTest& t, std::mt19937&) {
         t.write_file(t.file('F'), t.read_file(t.file('F', "other")));
       }},
      {"first-key file missing", true, true,
       [](NotesInfoTest& t, std::mt19937&) {
         std::filesystem::remove(t.path(t.file('F')));
       }},
      {"lock file of junk", true, true,
       [](NotesInfoTest& t, std::mt19937& rng) {
         t.write_file(t.file('L'), random_bytes(rng, 1 + pick(rng, 100)));
       }},
  };
}

class DamageTableTest : public NotesInfoTest,
                        public ::testing::WithParamInterface<uint16_t> {
 protected:
  void SetUp() override {
    NotesInfoTest::SetUp();
    page_size_ = GetParam();
  }

  // What one damaged copy is checked against, and what it did.
  struct Trial {
    const Damage* damage = nullptr;
    std::size_t pageSize = 0;
    bool checker_found_damage = false;
    Records records;
    std::vector<std::string> findings;  // wrong answers found

    void wrong(const std::string& what) { findings.push_back(what); }

    // Whether a call may give `rc` instead of the right answer.
    bool may_refuse(int rc) const {
      if (damage->whole_pages || !refuses_damage(rc)) return false;
      return checker_found_damage || rc == kFieldPastRecordEnd ||
             rc == kStoredRecordTruncated;
    }
    // Whether a key the dataset held may be reported missing.
    bool may_miss() const { return !damage->whole_pages; }
  };

  // Makes dataset `name` with kRecords records and two notes; returns them.
  Records make_dataset(const std::string& name, int salt) {
    RecordModel model(model_shape(kKeyLength, kNameMax));
    const int16_t ds = make(kKeyLength, model.layout(), name);
    LibraryDriver library(ds);
    Records records;
    for (int i = 0; i < kRecords; ++i) {
      const std::string key = key_of(i + salt);
      const ModelRecord r = record_of(key, i + salt, page_size_);
      EXPECT_EQ(library.put(key, r, ORD_PUT_ADD), 0) << key;
      records[key] = r;
    }
    EXPECT_EQ(library.write_note("owner", "the damage table"), 0);
    EXPECT_EQ(library.write_note("count", std::to_string(kRecords)), 0);
    EXPECT_EQ(close(ds), 0);
    EXPECT_EQ(check(name), "");
    return records;
  }

  // A get by `key` that succeeded must have given that key's record, or
  // (pages damaged) a record no other key holds.
  static void judge_record(Trial& t, const std::string& key,
                           const GetOutcome& got) {
    const auto want = t.records.find(key);
    if (!got.record) {
      t.wrong("get " + key + " gave 0 without a record");
      return;
    }
    if (want != t.records.end() && *got.record == want->second) return;
    if (t.damage->whole_pages) {
      t.wrong("get " + key + " gave a wrong record");
      return;
    }
    for (const auto& [other, r] : t.records) {
      if (fold_compare(other, key) != 0 && r == *got.record) {
        t.wrong("get " + key + " gave the record of " + other);
      }
    }
  }

  static void equal_gets(Trial& t, LibraryDriver& library) {
    int i = 0;
    for (const auto& [key, r] : t.records) {
      if (i++ % 5 != 0) continue;
      std::string asked = key;
      std::transform(asked.begin(), asked.end(), asked.begin(), ::toupper);
      bool untouched = true;
      const GetOutcome got = library.get(0, ORD_GET_EQUAL | ORD_WITH_RECORD,
                                         asked, true, untouched);
      if (got.code == 0) {
        judge_record(t, key, got);
      } else if (!t.may_refuse(got.code) &&
                 !(got.code == kOrdNotFound && t.may_miss())) {
        t.wrong("get " + key + " gave " + std::to_string(got.code));
      }
    }
  }

  // Walks key 0 from one end: keys strictly ascending (descending back),
  // none twice; with whole pages, exactly the records stored.
  static void walk(Trial& t, LibraryDriver& library, bool forward) {
    const int16_t mode = forward ? ORD_GET_NEXT : ORD_GET_PREVIOUS;
    const int start = forward ? library.bof(0) : library.eof(0);
    if (start != 0) {
      if (!t.may_refuse(start)) {
        t.wrong("walk start gave " + std::to_string(start));
      }
      return;
    }
    std::vector<std::string> met;
    int rc = 0;
    for (int step = 0; step < kMaxWalkSteps; ++step) {
      bool untouched = true;
      const GetOutcome got =
          library.get(0, mode | ORD_KEY_ONLY, "", false, untouched);
      rc = got.code;
      if (rc != 0) break;
      const std::string key = got.found.value_or("");
      if (!met.empty()) {
        const int c = fold_compare(met.back(), key);
        if (forward ? c >= 0 : c <= 0) {
          t.wrong("walk met " + key + " after " + met.back());
          return;
        }
      }
      met.push_back(key);
    }
    if (rc == 0) {
      t.wrong("walk did not end");
      return;
    }
    if (rc != kOrdNotFound && !t.may_refuse(rc)) {
      t.wrong("walk ended with " + std::to_string(rc));
    }
    if (!t.damage->whole_pages) return;
    std::vector<std::string> records;
    for (const auto& entry : t.records) records.push_back(entry.first);
    // Secondary index keys sort after the records: a forward walk of key 0
    // meets the records only.
    if (!forward) std::reverse(records.begin(), records.end());
    if (met != records) {
      t.wrong("walk met " + std::to_string(met.size()) + " keys, not the " +
              std::to_string(records.size()) + " stored");
    }
  }

  // Puts a new and an existing key, then deletes one: each success must
  // show in the get after it.
  static void changes(Trial& t, LibraryDriver& library, std::mt19937& rng) {
    for (int i = 0; i < 6; ++i) {
      const bool fresh = i % 2 == 0;
      auto it = t.records.begin();
      std::advance(it, pick(rng, t.records.size()));
      const std::string key = fresh ? key_of(kRecords + 1000 + i) : it->first;
      const ModelRecord r = record_of(key, 5000 + i, t.pageSize);
      const int rc = library.put(key, r, ORD_PUT_ANY);
      if (rc != 0) {
        if (!t.may_refuse(rc)) {
          t.wrong("put " + key + " gave " + std::to_string(rc));
        }
        continue;
      }
      t.records[key] = r;
      bool untouched = true;
      const GetOutcome got =
          library.get(0, ORD_GET_EQUAL | ORD_WITH_RECORD, key, true, untouched);
      if (got.code != 0 || !got.record || *got.record != r) {
        t.wrong("put " + key + " gave 0 but the get then gave " +
                std::to_string(got.code));
      }
    }
    for (int i = 0; i < 4 && !t.records.empty(); ++i) {
      auto it = t.records.begin();
      std::advance(it, pick(rng, t.records.size()));
      const std::string key = it->first;
      const int rc = library.remove(key);
      if (rc != 0) {
        if (!t.may_refuse(rc) && !(rc == kOrdNotFound && t.may_miss())) {
          t.wrong("delete " + key + " gave " + std::to_string(rc));
        }
        continue;
      }
      t.records.erase(it);
      bool untouched = true;
      const GetOutcome got =
          library.get(0, ORD_GET_EQUAL | ORD_KEY_ONLY, key, false, untouched);
      if (got.code != kOrdNotFound && !t.may_refuse(got.code)) {
        t.wrong("delete " + key + " gave 0 but the get then gave " +
                std::to_string(got.code));
      }
    }
  }

  void notes(Trial& t, LibraryDriver& library) {
    const NoteOutcome owner = library.read_note("owner");
    if (owner.code == 0 && owner.value != "the damage table" &&
        t.damage->whole_pages) {
      t.wrong("note owner read wrong");
    }
    if (owner.code != 0 && t.damage->whole_pages) {
      t.wrong("note owner gave " + std::to_string(owner.code));
    }
  }

  // Works on the damaged copy "ds"; returns the wrong answers found.
  std::vector<std::string> work_on(const Damage& damage, const Records& stored,
                                   uint32_t seed) {
    Trial t;
    t.damage = &damage;
    t.pageSize = page_size_;
    t.checker_found_damage = !check("ds").empty();
    t.records = stored;
    std::mt19937 rng(seed);
    int16_t ds = 0;
    const int opened = open(ds, "ds");
    if (opened != 0) {
      if (damage.whole_pages) t.wrong("open gave " + std::to_string(opened));
      return t.findings;
    }
    LibraryDriver library(ds);
    equal_gets(t, library);
    walk(t, library, true);
    walk(t, library, false);
    notes(t, library);
    changes(t, library, rng);
    walk(t, library, true);
    const int closed = close(ds);
    if (closed != 0 && !t.may_refuse(closed)) {
      t.wrong("close gave " + std::to_string(closed));
    }
    if (damage.whole_pages && closed == 0) {
      // The first-key file was mended where the calls found it wrong: what
      // the checker may still find is slots no search read.
      for (const std::string& line : lines_of(check("ds"))) {
        if (line.rfind("first-key-slot:", 0) != 0 || damage.mended_whole) {
          t.wrong("after close: " + line);
        }
      }
    }
    return t.findings;
  }

  void restore(const Bytes& data, const Bytes& index, const Bytes& map) {
    write_file(file('D'), data);
    write_file(file('F'), index);
    write_file(file('M'), map);
    std::filesystem::remove(path(file('L')));
    std::filesystem::remove(path(file('J')));
  }
};

INSTANTIATE_TEST_SUITE_P(PageSizes, DamageTableTest,
                         ::testing::ValuesIn(kTestedPageSizes), PageSizeName());

TEST_P(DamageTableTest, NoDamageGivesAWrongAnswerWithSuccess) {
  const Records stored = make_dataset("ds", 0);
  (void)make_dataset("other", 3);
  const Bytes data = read_file(file('D'));
  const Bytes index = read_file(file('F'));
  const Bytes map = read_file(file('M'));
  // Ten seeds of each damage at the create's page size; three at the
  // others keep the unit suite quick.
  const uint32_t seeds = page_size_ == kReferencePageSize ? 10 : 3;
  for (const Damage& damage : damages()) {
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
      SCOPED_TRACE(std::string(damage.name) + ", seed " + std::to_string(seed));
      restore(data, index, map);
      std::mt19937 rng(seed * 7777 + 13);
      damage.apply(*this, rng);
      const bool pages_changed =
          read_file(file('D')) != data || read_file(file('M')) != map;
      if (pages_changed && damage.whole_pages) {
        ADD_FAILURE() << "a damage of whole pages changed the pages";
      }
      const std::vector<std::string> wrong = work_on(damage, stored, seed);
      for (const std::string& w : wrong) ADD_FAILURE() << w;
    }
  }
}

// Overwrites eight bytes just before the notes field's text of `key`'s
// record (its length word among them), so that the layout cannot take the
// record apart.
void break_record(NotesInfoTest& t, const std::string& key) {
  edit(t, 'D', [&](Bytes& b) {
    const std::string mark = key + ":0 ";
    const auto at = std::search(b.begin(), b.end(), mark.begin(), mark.end());
    ASSERT_NE(at, b.end()) << key;
    std::fill(at - 8, at, uint8_t{0xFF});
  });
}

// The names key 1 meets from one end to the other; `code` gets the code
// that ended the walk.
std::vector<std::string> walk_names(LibraryDriver& library, int& code) {
  std::vector<std::string> names;
  code = library.bof(1);
  for (int step = 0; code == 0 && step < kMaxWalkSteps; ++step) {
    bool untouched = true;
    const GetOutcome got =
        library.get(1, ORD_GET_NEXT | ORD_KEY_ONLY, "", false, untouched);
    code = got.code;
    if (code == 0) names.push_back(got.found.value_or(""));
  }
  return names;
}

TEST_P(DamageTableTest, RecordThatCannotBeDecodedCanBeDeletedOrReplaced) {
  const Records stored = make_dataset("ds", 0);
  const std::string doomed = key_of(10);
  const std::string replaced = key_of(11);
  break_record(*this, doomed);
  break_record(*this, replaced);
  int16_t ds = 0;
  ASSERT_EQ(open(ds, "ds"), 0);
  LibraryDriver library(ds);
  for (const std::string& key : {doomed, replaced}) {
    bool untouched = true;
    const GetOutcome got =
        library.get(0, ORD_GET_EQUAL | ORD_WITH_RECORD, key, true, untouched);
    EXPECT_TRUE(refuses_damage(got.code)) << key << " gave " << got.code;
  }
  EXPECT_EQ(library.remove(doomed), 0);
  const ModelRecord fresh = record_of(replaced, 999, page_size_);
  EXPECT_EQ(library.put(replaced, fresh, ORD_PUT_REPLACE), 0);

  bool untouched = true;
  EXPECT_EQ(library.get(0, ORD_GET_EQUAL, doomed, false, untouched).code,
            kOrdNotFound);
  const GetOutcome got = library.get(0, ORD_GET_EQUAL | ORD_WITH_RECORD,
                                     replaced, true, untouched);
  EXPECT_EQ(got.code, 0);
  EXPECT_EQ(got.record, fresh);
  // The deleted record's index key went with it, and the replaced record's
  // name is indexed once: the secondary walk meets every other name.
  int code = 0;
  const std::vector<std::string> names = walk_names(library, code);
  EXPECT_EQ(code, kOrdNotFound);
  std::vector<std::string> expected;
  for (const auto& [key, r] : stored) {
    if (fold_compare(key, doomed) != 0) expected.push_back(r.name);
  }
  std::sort(expected.begin(), expected.end(), FoldLess{});
  EXPECT_EQ(names, expected);
  EXPECT_EQ(close(ds), 0);
  EXPECT_EQ(check("ds"), "");
}

}  // namespace
}  // namespace recmgr::differential
