// Randomized test of the record operations against the record model:
// ODXPUT in every mode, ODXDELETE, ODXGET in every mode and condition
// through the primary key and two secondary keys, ODXBOF and ODXEOF, with
// the dataset closed, checked by the structural checker and reopened
// between phases. Every seed at every page size of the table, long
// records as long in pages at each. Fixed seeds; the seed is printed on
// failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/recmgr/records/model_layout.h"
#include "tests/recmgr/records/records_fixture.h"
#include "tests/recmgr/support/page_sizes.h"

namespace recmgr::records::testing {
namespace {

using recmgr::testing::bytes_at;
using recmgr::testing::kLongestNotes;
using recmgr::testing::kTestedPageSizes;
using recmgr::testing::operations_at;
using recmgr::testing::PageSizeName;

// Offsets in the 16-byte host variable: the name handle at 0 (4 bytes), the age at 4 (2 bytes),
// six fixed bytes at 6, and the data handle at 12, so 12 + 4 = 16.
constexpr uint32_t kNameAtM = 0;
constexpr uint32_t kAgeAtM = 4;
constexpr uint32_t kCityAtM = 6;
constexpr uint32_t kDataAtM = 12;
constexpr uint32_t kModelRecordSize = 16;

// A host record variable of the model's layout.
class ModelVar : public RecordVar {
 public:
  // Only offsets 0 and 12 hold string handles, freed with the variable; the fixed field at 6 is
  // plain bytes.
  ModelVar() : RecordVar(kModelRecordSize, {kNameAtM, kDataAtM}) {}
  void set(const ModelRecord& r) {
    set_string(kNameAtM, r.name);
    set_i16(kAgeAtM, static_cast<int16_t>(r.number));
    // Copied into the six-byte fixed field as raw bytes, so the text must be six bytes long, which
    // city() guarantees by padding.
    put_bytes(kCityAtM, r.code);
    set_string(kDataAtM, r.notes);
  }
};

// Drives random operations through the exports and through the model in step, comparing each code
// and output. It holds one dataset handle, which end_phase closes and reopens.
class Driver {
 public:
  Driver(RecordsTest& t, uint32_t seed, uint16_t page_size)
      : t_(t), rng_(seed), page_size_(page_size) {}

  // `ops_per_phase` written for 2,048-byte pages: fewer on larger ones.
  void run(int phases, int ops_per_phase) {
    ops_per_phase = operations_at(ops_per_phase, page_size_, 250);
    ds_ = t_.make(kModelKeyLength, model_.layout());
    for (int phase = 0; phase < phases; ++phase) {
      SCOPED_TRACE("phase " + std::to_string(phase));
      for (int i = 0; i < ops_per_phase; ++i) {
        SCOPED_TRACE("op " + std::to_string(i));
        step();
        // Stops at the first failure so the scoped trace points at the first mismatch, not at the
        // errors that follow from it.
        if (::testing::Test::HasFailure()) return;
      }
      end_phase();
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_EQ(t_.close(ds_), 0);
    EXPECT_EQ(t_.check(), "");
    // peak_pages_ comes from the map file's page count, sampled in each end_phase.
    EXPECT_GE(peak_pages_, 10) << "the records should fill many pages";
  }

 private:
  // Uniform in [0, n-1]; chance(p) is then true about p percent of the time.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return pick(100) < percent; }

  std::string primary_key() {
    // In 3 percent of cases the key is invalid: empty, all blanks, 13 bytes (over the limit of
    // 12), holding the separator, or holding a NUL (the two-argument string constructor keeps it).
    if (chance(3)) {
      static const std::vector<std::string> bad = {
          "", "   ", std::string(13, 'a'), std::string("a\x01", 2),
          std::string("b\0", 2)};
      return bad[pick(static_cast<int>(bad.size()))];
    }
    // The alphabet is small and mixed in case, so keys often collide case-insensitively. Extra
    // blanks test normalization: "aB" may become "a  B" or " aB  ".
    static const std::string letters = "abcdeABC";
    std::string key;
    const int n = 1 + pick(4);
    for (int i = 0; i < n; ++i) key += letters[pick(8)];
    if (chance(10)) key.insert(static_cast<std::size_t>(pick(n + 1)), "  ");
    if (chance(10)) key = " " + key + "  ";
    return key;
  }
  std::string name() {
    static const std::vector<std::string> names = {
        "",  "smith",        "SMITH", "Smith",        "jones", "zed", "a",
        "A", "  ann   lee ", "bob b", "abcdefghijkl", "Jones", "   "};
    // In 2 percent of cases the name is 13 bytes or holds the separator, both of which the model
    // answers with kInvalidSecondary.
    if (chance(2)) return chance(50) ? std::string(13, 'n') : "x\x01y";
    return names[pick(static_cast<int>(names.size()))];
  }
  std::string city() {
    static const std::vector<std::string> cities = {
        "", "rome", "ROME", "oslo", "  lima", "a  b", "paris", "x", "Oslo"};
    std::string c = cities[pick(static_cast<int>(cities.size()))];
    // Padded with blanks to the fixed width: "rome" becomes "rome  ", while "  lima" is already
    // six bytes.
    c.resize(kModelCityWidth, ' ');
    return c;
  }
  ModelRecord record() {
    ModelRecord r;
    r.name = name();
    // pick(65536) - 32768 covers the whole int16 range, from -32768 to 32767.
    r.number = static_cast<int16_t>(pick(65536) - 32768);
    r.code = city();
    // Now and then a record of several pages (1,500 to 5,000 bytes on
    // 2,048-byte pages).
    const auto at = [&](int bytes) {
      return std::min(bytes_at(static_cast<std::size_t>(bytes), page_size_),
                      kLongestNotes);
    };
    r.notes = chance(3) ? std::string(at(1500 + pick(3500)), "xyz"[pick(3)])
                        : "d" + std::to_string(pick(1000));
    return r;
  }
  int key_number() {
    // Key 2, in one case of ten, and key 4, in 2 percent of cases, exercise the invalid key
    // numbers.
    static const int numbers[] = {0, 0, 1, 1, 3, 3, 0, 1, 3, 2};
    return chance(2) ? 4 : numbers[pick(10)];
  }
  std::string given(int key_number, int mode) {
    // Non-equal modes often get an empty key. "sm" and "o" are prefixes of stored values, for
    // condition 64.
    if (mode != 1 && chance(40)) return "";
    if (key_number == 1) return chance(20) ? "sm" : name();
    if (key_number == 3) return chance(20) ? "o" : city();
    return primary_key();
  }
  int flags() {
    static const int modes[] = {0, 1, 2, 2, 2, 4, 4, 4, 8, 8};
    static const int conditions[] = {0,   16,  32,   64,   128,
                                     256, 512, 1024, 2048, 64};
    const int mode = modes[pick(10)];
    int condition = (mode <= 1) ? (chance(50) ? 0 : 16) : conditions[pick(10)];
    // Rare invalid flags: two condition bits at once, condition 32 with an equal search, and both
    // result bits (0x3000) set.
    if (chance(1)) condition = 32 | 64;
    if (mode <= 1 && chance(1)) condition = 32;
    int result = chance(50) ? ORD_KEY_ONLY : (chance(50) ? 0 : ORD_WITH_RECORD);
    if (chance(1)) result = 0x3000;
    return mode | condition | result;
  }

  void step() {
    // Split of the operations: 38% put, 12% delete, 44% get, and 6% bof or eof.
    const int what = pick(100);
    if (what < 38) {
      do_put();
    } else if (what < 50) {
      do_delete();
    } else if (what < 94) {
      do_get(key_number(), flags());
    } else {
      const int k = key_number();
      if (chance(50)) {
        EXPECT_EQ(bof(ds_, static_cast<int16_t>(k)), model_.bof(k)) << k;
      } else {
        EXPECT_EQ(eof(ds_, static_cast<int16_t>(k)), model_.eof(k)) << k;
      }
    }
  }

  static int bof(int16_t ds, int16_t k) { return RecordsTest::bof(ds, k); }
  static int eof(int16_t ds, int16_t k) { return RecordsTest::eof(ds, k); }

  void do_put() {
    const std::string key = primary_key();
    const ModelRecord r = record();
    // Modes 3 and 8 lie outside 0, 1, 2 and 4, so both sides must also agree on how they treat
    // unusual modes.
    static const int modes[] = {0, 0, 0, 1, 1, 2, 2, 4, 3, 8};
    const int mode = modes[pick(10)];
    ModelVar v;
    v.set(r);
    EXPECT_EQ(RecordsTest::put(ds_, key, v, static_cast<int16_t>(mode)),
              model_.put(key, r, mode))
        << "put '" << key << "' mode " << mode;
  }

  void do_delete() {
    const std::string key = chance(70) ? existing_key() : primary_key();
    EXPECT_EQ(RecordsTest::del(ds_, key), model_.remove(key))
        << "delete '" << key << "'";
  }

  // A stored key in some letter case, or a random one when none is stored.
  std::string existing_key() {
    const auto keys = model_.keys(0);
    if (keys.empty()) return primary_key();
    std::string key =
        keys[static_cast<std::size_t>(pick(static_cast<int>(keys.size())))]
            .first;
    if (chance(30)) {
      for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      }
    }
    return key;
  }

  void do_get(int k, int f) {
    const std::string key = given(k, f & 0xF);
    ModelVar v;
    ModelRecord sentinel{"sentinel", -7, "xxxxxx", "s"};
    // The host variable is filled with a sentinel first. A get that reads no record must leave
    // exactly these values; otherwise the model's record must appear.
    v.set(sentinel);
    const GetResult r =
        RecordsTest::get(ds_, static_cast<int16_t>(k), f, key, &v);
    const GetOutcome m = model_.get(k, f, key);
    const std::string where = "get key " + std::to_string(k) + " flags " +
                              std::to_string(f) + " given '" + key + "'";
    EXPECT_EQ(r.code, m.code) << where;
    // The fixture fills the output variables with "?", so an output the model leaves unset must
    // come back as "?".
    EXPECT_EQ(r.found, m.found.value_or("?")) << where;
    EXPECT_EQ(r.primary, m.primary.value_or("?")) << where;
    const ModelRecord want = m.record.value_or(sentinel);
    EXPECT_EQ(v.string_at(kNameAtM), want.name) << where;
    EXPECT_EQ(v.i16_at(kAgeAtM), want.number) << where;
    EXPECT_EQ(v.bytes_at(kCityAtM, kModelCityWidth), want.code) << where;
    EXPECT_EQ(v.string_at(kDataAtM), want.notes) << where;
  }

  // Walks every key in both directions, compares the counters, then
  // closes, checks and reopens the dataset.
  void end_phase() {
    // For each key, walks forward from bof and backward from bof then eof. It makes one get more
    // than there are keys, so the not-found at each end is checked too.
    for (int k : {0, 1, 3}) {
      for (int flags : {ORD_GET_NEXT, ORD_GET_PREVIOUS}) {
        ASSERT_EQ(bof(ds_, static_cast<int16_t>(k)), model_.bof(k));
        if (flags == ORD_GET_PREVIOUS) {
          ASSERT_EQ(eof(ds_, static_cast<int16_t>(k)), model_.eof(k));
        }
        for (std::size_t i = 0; i <= model_.keys(k).size(); ++i) {
          do_get(k, flags | ORD_KEY_ONLY);
        }
      }
    }
    ASSERT_EQ(t_.flush(ds_), 0);
    peak_pages_ = std::max<int>(
        peak_pages_,
        format::load_u16(t_.read_file(t_.file('M')), format::kPageCountOffset));
    EXPECT_EQ(t_.header_u32(format::kRecordCountOffset), model_.record_count());
    EXPECT_EQ(t_.header_u32(format::kModificationCountOffset),
              model_.modification_count());
    // Closes, runs the structural check and reopens; model_.reopen clears the model's positions to
    // match.
    ASSERT_EQ(t_.close(ds_), 0);
    EXPECT_EQ(t_.check(), "");
    ASSERT_EQ(t_.open(ds_), 0);
    model_.reopen();
  }

  RecordsTest& t_;
  std::mt19937 rng_;
  RecordModel model_{kModelShape};
  uint16_t page_size_;
  int peak_pages_ = 0;
  int16_t ds_ = 0;
};

class RecordsModelSlowTest : public RecordsTest,
                             public ::testing::WithParamInterface<uint16_t> {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    // The page size is taken from the test parameter after the base fixture's setup has run.
    page_size_ = GetParam();
  }
};

TEST_P(RecordsModelSlowTest, OperationsMatchTheModelAcrossReopens) {
  // The seeds are fixed; each gets a fresh Driver. On failure the seed is printed and the
  // remaining seeds are skipped.
  for (uint32_t seed : {20240611u, 7u, 31337u}) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", page size " +
                 std::to_string(page_size_));
    const std::string name = "ds";
    Driver driver(*this, seed, page_size_);
    driver.run(8, 1000);
    if (HasFailure()) {
      std::printf("failing seed: %u\n", seed);
      return;
    }
    std::error_code ignored;
    // Removes the three files so the next seed's make starts afresh; removal errors are ignored.
    for (char letter : {'D', 'F', 'M'}) {
      std::filesystem::remove(file(letter), ignored);
    }
  }
}

// One instantiation per tested page size, each named by PageSizeName.
INSTANTIATE_TEST_SUITE_P(PageSizes, RecordsModelSlowTest,
                         ::testing::ValuesIn(kTestedPageSizes), PageSizeName());

}  // namespace
}  // namespace recmgr::records::testing
