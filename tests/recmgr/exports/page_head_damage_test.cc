// Damage to the head of one data page through the exports: one to four of
// its first 16 bytes (the reserved and used-length words, the first entry's
// length, fragment number, key length and first key bytes) are overwritten
// in a closed dataset of a few hundred records (a secondary key,
// multi-fragment records), which is then opened and changed on that page:
//   - a put that returns 0 is read back with the record put, a delete that
//     returns 0 leaves the key not found;
//   - a put or delete that does not return 0 returns a damage code (or,
//     for a delete of the key whose bytes were overwritten, not found) and
//     changes neither the data file nor the map file;
//   - afterwards every stored record reads back as stored or is refused
//     with a damage code, never answered with another record; only the
//     key whose bytes were overwritten may be reported missing.
// Every byte position is damaged with each value of a set; the page and
// the further damaged bytes come from a fixed seed. It runs at every page
// size of the table of page sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "recmgr/engine/page.h"
#include "recmgr/format/header_format.h"
#include "recmgr/layout/key_descriptor.h"
#include "tests/recmgr/exports/damaged_model.h"
#include "tests/recmgr/exports/library_driver.h"
#include "tests/recmgr/exports/model_layout.h"
#include "tests/recmgr/records/notes_info_fixture.h"
#include "tests/recmgr/support/page_sizes.h"

namespace recmgr::differential {
namespace {

using recmgr::testing::kLongestNotes;
using recmgr::testing::kTestedPageSizes;
using recmgr::testing::PageSizeName;
using records::testing::NotesInfoTest;
using Bytes = std::vector<uint8_t>;

constexpr int16_t kKeyLength = 24;
constexpr int kNameMax = 20;
constexpr int kRecords = 250;
constexpr std::size_t kHeadBytes = 16;
constexpr uint32_t kSeed = 5150;

std::string key_of(int i) {
  std::string key = "Cust" + std::to_string(100000 + i * 7);
  if (i % 3 == 0) key[0] = 'c';
  return key;
}

// A record that names its key in every field; `fragments` makes it long
// enough for several fragments of a page of `page_size` bytes (two pages
// and 300 bytes where a record can be).
ModelRecord record_of(const std::string& key, int i, bool fragments,
                      std::size_t page_size) {
  ModelRecord r;
  r.name = "n" + key;
  r.number = i * 7919;
  r.code = (key + "____________").substr(0, kFixedWidth);
  const std::size_t length =
      fragments ? std::min(2 * page_size + 300, kLongestNotes) : 40 + i % 60;
  for (std::size_t k = 0; r.notes.size() < length; ++k) {
    r.notes += key + ":" + std::to_string(k) + " ";
  }
  r.notes.resize(length);
  return r;
}

// The primary key an entry's key names: after the tag of a record's entry,
// after the separator of an index entry.
std::string primary_of(std::span<const uint8_t> key) {
  std::size_t at = 1;
  if (key[0] != layout::kPrimaryKeyTag) {
    while (at < key.size() && key[at - 1] != layout::kKeySeparator) ++at;
  }
  return std::string(key.begin() + static_cast<std::ptrdiff_t>(at), key.end());
}

// The keys a trial changes on the damaged page: a new key right after the
// first record that ends there, and the record of the page's first entry.
struct PageKeys {
  std::string fresh;
  std::string first;
  bool first_is_record = false;  // the first entry is a record's, not an
                                 // index entry
};

PageKeys keys_on(std::span<const uint8_t> page) {
  PageKeys keys{key_of(0) + "0", key_of(0)};
  const auto first = engine::first_entry(page);
  if (!first) return keys;
  keys.first = primary_of(first->key);
  keys.first_is_record = first->key[0] == layout::kPrimaryKeyTag;
  keys.fresh = keys.first + "0";
  for (auto e = first; e; e = engine::entry_at(page, e->offset + e->length)) {
    if (engine::ends_record(e->fragment)) {
      keys.fresh = primary_of(e->key) + "0";
      break;
    }
  }
  return keys;
}

// The bytes written over one page's head.
struct HeadDamage {
  std::size_t page = 0;  // physical, from 1
  std::vector<std::pair<std::size_t, uint8_t>> bytes;

  std::string describe() const {
    std::string text = "page " + std::to_string(page) + ":";
    for (const auto& [at, value] : bytes) {
      text += " [" + std::to_string(at) + "]=" + std::to_string(value);
    }
    return text;
  }
};

// Byte `at` overwritten with one of the values below (taken from the
// original byte for the last three), then up to three more head bytes at
// random.
constexpr int kValueKinds = 8;

uint8_t value_of(int kind, uint8_t original, std::mt19937& rng) {
  static constexpr uint8_t kFixed[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  switch (kind) {
    case 5:
      return static_cast<uint8_t>(original + 1);
    case 6:
      return static_cast<uint8_t>(original - 1);
    case 7:
      return static_cast<uint8_t>(rng());
    default:
      return kFixed[kind];
  }
}

HeadDamage damage_for(std::size_t at, int kind, std::size_t pages,
                      const Bytes& data, std::size_t page_size,
                      std::mt19937& rng) {
  HeadDamage d;
  d.page = 1 + rng() % pages;
  const std::size_t base = (d.page - 1) * page_size;
  d.bytes.emplace_back(at, value_of(kind, data[base + at], rng));
  const std::size_t more = rng() % 4;
  for (std::size_t i = 0; i < more; ++i) {
    d.bytes.emplace_back(rng() % kHeadBytes, static_cast<uint8_t>(rng()));
  }
  return d;
}

class PageHeadDamageTest : public NotesInfoTest,
                           public ::testing::WithParamInterface<uint16_t> {
 protected:
  void SetUp() override {
    NotesInfoTest::SetUp();
    page_size_ = GetParam();
  }

  // One damaged copy: what it holds and the wrong answers it gave.
  struct Trial {
    Records records;
    std::string missable;  // a key whose bytes the damage overwrote
    Bytes data;            // the data and map files as the last call left
    Bytes map;
    std::vector<std::string> wrong;
  };

  Records make_dataset() {
    RecordModel model(model_shape(kKeyLength, kNameMax));
    const int16_t ds = make(kKeyLength, model.layout(), "ds");
    LibraryDriver library(ds);
    Records records;
    for (int i = 0; i < kRecords; ++i) {
      const std::string key = key_of(i);
      records[key] = record_of(key, i, i % 20 == 0, page_size_);
      EXPECT_EQ(library.put(key, records[key], ORD_PUT_ADD), 0) << key;
    }
    EXPECT_EQ(close(ds), 0);
    EXPECT_EQ(check("ds"), "");
    return records;
  }

  // After a call: one that failed must have given a damage code (or not
  // found, when `may_miss`) and left the files as they were; one that
  // succeeded becomes what the files are.
  void settle(Trial& t, int16_t ds, const std::string& call, int rc,
              bool may_miss = false) {
    EXPECT_EQ(flush(ds), 0) << call;
    const Bytes data = read_file(file('D'));
    const Bytes map = read_file(file('M'));
    if (rc != 0) {
      if (!refuses_damage(rc) && !(may_miss && rc == kOrdNotFound)) {
        t.wrong.push_back(call + " gave " + std::to_string(rc));
      }
      if (data != t.data || map != t.map) {
        t.wrong.push_back(call + " gave " + std::to_string(rc) +
                          " but changed the files");
      }
    }
    t.data = data;
    t.map = map;
  }

  void put_then_get(Trial& t, LibraryDriver& library, const std::string& key,
                    const ModelRecord& r) {
    const int rc = library.put(key, r, ORD_PUT_ANY);
    settle(t, library.dataset(), "put " + key, rc);
    if (rc != 0) return;
    t.records[key] = r;
    bool untouched = true;
    const GetOutcome got =
        library.get(0, ORD_GET_EQUAL | ORD_WITH_RECORD, key, true, untouched);
    if (got.code != 0 || got.record != r) {
      t.wrong.push_back("put " + key + " gave 0, the get then " +
                        std::to_string(got.code) +
                        (got.code == 0 ? " with another record" : ""));
    }
  }

  void delete_then_get(Trial& t, LibraryDriver& library,
                       const std::string& key) {
    const int rc = library.remove(key);
    // A record whose first key the damage overwrote cannot be found by its
    // key: a delete may say so, as a get may.
    settle(t, library.dataset(), "delete " + key, rc, key == t.missable);
    if (rc != 0) return;
    t.records.erase(key);
    bool untouched = true;
    const GetOutcome got =
        library.get(0, ORD_GET_EQUAL | ORD_KEY_ONLY, key, false, untouched);
    if (got.code != kOrdNotFound) {
      t.wrong.push_back("delete " + key + " gave 0, the get then " +
                        std::to_string(got.code));
    }
  }

  // Every stored record reads back as stored, or is refused for damage.
  static void read_all(Trial& t, LibraryDriver& library) {
    for (const auto& [key, r] : t.records) {
      bool untouched = true;
      const GetOutcome got =
          library.get(0, ORD_GET_EQUAL | ORD_WITH_RECORD, key, true, untouched);
      if (got.code == 0 && got.record != r) {
        t.wrong.push_back("get " + key + " gave another record");
      } else if (got.code != 0 && !refuses_damage(got.code) &&
                 !(got.code == kOrdNotFound && key == t.missable)) {
        t.wrong.push_back("get " + key + " gave " + std::to_string(got.code));
      }
    }
  }

  std::vector<std::string> work_on(const Records& stored, const PageKeys& keys,
                                   int trial) {
    Trial t;
    t.records = stored;
    if (keys.first_is_record) t.missable = keys.first;
    t.data = read_file(file('D'));
    t.map = read_file(file('M'));
    int16_t ds = 0;
    if (const int opened = open(ds, "ds"); opened != 0) {
      if (!refuses_damage(opened)) {
        t.wrong.push_back("open gave " + std::to_string(opened));
      }
      return t.wrong;
    }
    LibraryDriver library(ds);
    put_then_get(t, library, keys.fresh,
                 record_of(keys.fresh, trial, trial % 4 == 0, page_size_));
    put_then_get(t, library, keys.first,
                 record_of(keys.first, trial + 1, trial % 4 == 1, page_size_));
    delete_then_get(t, library, keys.first);
    read_all(t, library);
    (void)close(ds);
    return t.wrong;
  }
};

INSTANTIATE_TEST_SUITE_P(PageSizes, PageHeadDamageTest,
                         ::testing::ValuesIn(kTestedPageSizes), PageSizeName());

TEST_P(PageHeadDamageTest, NoPutOrDeleteOnADamagedHeadAnswersWrongly) {
  const Records stored = make_dataset();
  const Bytes data = read_file(file('D'));
  const Bytes index = read_file(file('F'));
  const Bytes map = read_file(file('M'));
  const std::size_t page_size = format::load_u16(map, format::kPageSizeOffset);
  ASSERT_EQ(page_size, page_size_);
  const std::size_t pages = format::load_u16(map, format::kPageCountOffset);
  ASSERT_GT(pages, 20u);
  std::mt19937 rng(kSeed);
  int trial = 0;
  for (std::size_t at = 0; at < kHeadBytes; ++at) {
    for (int kind = 0; kind < kValueKinds; ++kind, ++trial) {
      const HeadDamage d = damage_for(at, kind, pages, data, page_size, rng);
      SCOPED_TRACE("seed " + std::to_string(kSeed) + ", trial " +
                   std::to_string(trial) + ", " + d.describe());
      Bytes damaged = data;
      for (const auto& [offset, value] : d.bytes) {
        damaged[(d.page - 1) * page_size + offset] = value;
      }
      write_file(file('D'), damaged);
      write_file(file('F'), index);
      write_file(file('M'), map);
      std::filesystem::remove(path(file('L')));
      std::filesystem::remove(path(file('J')));
      const auto original = std::span<const uint8_t>(data).subspan(
          (d.page - 1) * page_size, page_size);
      for (const std::string& w : work_on(stored, keys_on(original), trial)) {
        ADD_FAILURE() << w;
      }
    }
  }
}

}  // namespace
}  // namespace recmgr::differential
