// tests/recmgr/records/step_memo_test.cc - next and previous continuing
// from where a key's last search left the engine, and everything that must
// send the next step back to the search by key: a put, a delete, a note
// write, a call that failed and was undone, a flush, a reopen, on the key
// stepped and on another, with steps across pages, pages emptied and
// removed, next and previous in turn, and key numbers interleaved. Every
// answer is compared with the record model, which knows nothing of pages.
// The scenarios run at every page size of the table, the records as long
// in pages at each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "tests/recmgr/records/model_layout.h"
#include "tests/recmgr/records/records_fixture.h"
#include "tests/recmgr/support/page_sizes.h"

namespace recmgr::records::testing {
namespace {

using recmgr::testing::bytes_at;
using recmgr::testing::kLongestNotes;
using recmgr::testing::kTestedPageSizes;
using recmgr::testing::PageSizeName;

constexpr uint32_t kNameAt = 0;
constexpr uint32_t kAgeAt = 4;
constexpr uint32_t kCityAt = 6;
constexpr uint32_t kDataAt = 12;
constexpr uint32_t kRecordSize = 16;
constexpr int kRecords = 90;
constexpr int kNext = ORD_GET_NEXT | ORD_WITH_RECORD;
constexpr int kPrev = ORD_GET_PREVIOUS | ORD_WITH_RECORD;
constexpr int kEqual = ORD_GET_EQUAL | ORD_WITH_RECORD;

// A host record variable of the model's layout.
class ModelVar : public RecordVar {
 public:
  ModelVar() : RecordVar(kRecordSize, {kNameAt, kDataAt}) {}
  void set(const ModelRecord& r) {
    set_string(kNameAt, r.name);
    set_i16(kAgeAt, static_cast<int16_t>(r.number));
    put_bytes(kCityAt, r.code);
    set_string(kDataAt, r.notes);
  }
};

// "k000" .. "k089".
std::string key_of(int i) {
  std::string digits = std::to_string(i);
  return "k" + std::string(3 - digits.size(), '0') + digits;
}

// Records large enough that a page holds a few of them (400 bytes of data
// on a 2,048-byte page); names repeat so that the secondary key has runs of
// equal values.
ModelRecord record_of(int i, std::size_t data_length) {
  static const char* const kNames[] = {"ann", "bob", "Cy", "dee", "ed"};
  static const char* const kCities[] = {"rome  ", "oslo  ", "lima  "};
  ModelRecord r;
  r.name = kNames[i % 5];
  r.number = static_cast<int16_t>(i);
  r.code = kCities[i % 3];
  r.notes = std::string(data_length, static_cast<char>('a' + i % 26));
  return r;
}

enum class Op {
  kGet,        // ODXGET: key number, flags, key given
  kBof,        // ODXBOF of the key number
  kEof,        // ODXEOF of the key number
  kPut,        // ODXPUT ORD_PUT_ANY of key (a new key or a replace)
  kPutLong,    // the same with a record of several fragments
  kDelete,     // ODXDELETE of key
  kDeleteRun,  // ODXDELETE of records number..number + count - 1
  kNote,       // ODXWRITENOTE
  kFailedPut,  // ODXPUT of key with its first file call failing: undone
  kFlush,      // ODXFLUSH
  kReopen,     // ODXCLOSE, then ODXOPEN
};

struct Action {
  Op op;
  int keyNumber = 0;
  int flags = 0;
  std::string key;
  int count = 0;
};

Action get(int key_number, int flags, std::string key = "") {
  return {Op::kGet, key_number, flags, std::move(key), 0};
}
Action next(int key_number) { return get(key_number, kNext); }
Action prev(int key_number) { return get(key_number, kPrev); }
Action op(Op o, std::string key = "", int count = 0) {
  return {o, 0, 0, std::move(key), count};
}
Action bof(int key_number) { return {Op::kBof, key_number, 0, "", 0}; }
Action eof(int key_number) { return {Op::kEof, key_number, 0, "", 0}; }

// `n` times the same action.
std::vector<Action> times(int n, const Action& a) {
  return std::vector<Action>(static_cast<std::size_t>(n), a);
}

struct Scenario {
  const char* name;
  std::vector<Action> actions;
};

std::vector<Action> join(std::vector<std::vector<Action>> parts) {
  std::vector<Action> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<Scenario> scenarios() {
  const int k = 0;
  return {
      {"a new key just after the current one, then next",
       {get(k, kEqual, "k010"), next(k), op(Op::kPut, "k0115"), next(k),
        next(k), prev(k), prev(k)}},
      {"a new key just before the current one, then previous",
       {get(k, kEqual, "k030"), prev(k), op(Op::kPut, "k0285"), prev(k),
        prev(k), next(k)}},
      {"the next record deleted, then next",
       {get(k, kEqual, "k040"), next(k), op(Op::kDelete, "k042"), next(k),
        next(k)}},
      {"the current record deleted, then next and previous",
       {get(k, kEqual, "k050"), next(k), op(Op::kDelete, "k051"), next(k),
        op(Op::kDelete, "k052"), prev(k), prev(k)}},
      {"a replace of the current record, then on",
       {get(k, kEqual, "k060"), next(k), op(Op::kPut, "k061"), next(k), prev(k),
        prev(k)}},
      {"the pages ahead emptied and removed between steps",
       {get(k, kEqual, "k020"), next(k), op(Op::kDeleteRun, "", 25), next(k),
        next(k), prev(k), prev(k), prev(k)}},
      {"the pages behind emptied and removed between steps",
       {get(k, kEqual, "k070"), prev(k), op(Op::kDeleteRun, "", 30), prev(k),
        prev(k), next(k), next(k)}},
      {"a note written between steps",
       {get(k, kEqual, "k005"), next(k), op(Op::kNote), next(k), prev(k)}},
      {"a failed put between steps",
       {get(k, kEqual, "k033"), next(k), op(Op::kFailedPut, "k0345"), next(k),
        next(k), op(Op::kFailedPut, "k001"), prev(k), prev(k)}},
      {"a flush between steps",
       {get(k, kEqual, "k044"), next(k), op(Op::kFlush), next(k), prev(k),
        op(Op::kFlush), prev(k)}},
      {"a reopen between steps",
       {get(k, kEqual, "k044"), next(k), op(Op::kReopen), next(k), next(k),
        get(1, kEqual, "bob"), next(1), op(Op::kReopen), prev(1), prev(k)}},
      {"a record of several fragments put between steps",
       {get(k, kEqual, "k012"), next(k), op(Op::kPutLong, "k014"), next(k),
        next(k), next(k), prev(k), prev(k), prev(k), op(Op::kPutLong, "k0125"),
        next(k), prev(k), prev(k)}},
      {"next and previous in turn across every page",
       join({{bof(k)},
             times(12, next(k)),
             times(3, prev(k)),
             times(20, next(k)),
             times(40, prev(k)),
             times(95, next(k)),
             {eof(k)},
             times(7, prev(k)),
             times(2, next(k))})},
      {"two key numbers interleaved",
       join({{bof(0), eof(1), bof(3)},
             times(30, next(0)),
             {prev(1), next(3), next(0), prev(1), prev(0), next(3), next(1),
              next(1), prev(3), next(0)}})},
      {"a change through another key number's steps",
       {get(1, kEqual, "bob"), next(1), next(0), next(0), op(Op::kPut, "k002"),
        next(1), next(0), op(Op::kDelete, "k006"), next(1), next(1), prev(0),
        op(Op::kDelete, "k011"), next(1), prev(1), prev(1), next(0)}},
      {"secondary key steps with its values changing",
       join({{bof(3)},
             times(10, next(3)),
             {op(Op::kPut, "k031"), next(3), op(Op::kDelete, "k034"), prev(3),
              op(Op::kNote), next(3)},
             times(10, prev(3))})},
      {"lookups in turn on one page, in the other letter case, repeated",
       {get(k, kEqual, "K041"), get(k, kEqual, "k040"), get(k, kEqual, "K040"),
        get(k, kEqual, "k042"), next(k), get(k, kEqual, "k041"), prev(k),
        get(k, kEqual, "k0405"), next(k), get(1, kEqual, "ED"),
        get(k, kEqual, "k043"), get(1, kEqual, "ed"), next(1),
        get(k, ORD_GET_CURRENT, ""), next(k)}},
      {"current after a step, and equal searches between steps",
       {get(k, kEqual, "k020"), next(k), get(k, ORD_GET_CURRENT, ""), next(k),
        get(k, kEqual, "k050"), prev(k), get(k, kEqual, "nope"), next(k),
        get(k, ORD_GET_CURRENT, ""), prev(k)}},
  };
}

class StepMemoTest : public RecordsTest,
                     public ::testing::WithParamInterface<uint16_t> {
 protected:
  // The data of an ordinary record and of one of several fragments, in
  // proportion to the page.
  std::size_t data_length() const { return bytes_at(400, page_size_); }
  std::size_t long_data_length() const {
    return std::min(bytes_at(9000, page_size_), kLongestNotes);
  }

  void fill() {
    ds_ = make(kModelKeyLength, model_.layout());
    for (int i = 0; i < kRecords; ++i) {
      put_record(key_of(i), record_of(i, data_length()));
    }
  }

  void put_record(const std::string& key, const ModelRecord& r) {
    ModelVar v;
    v.set(r);
    ASSERT_EQ(put(ds_, key, v, ORD_PUT_ANY), model_.put(key, r, ORD_PUT_ANY))
        << "put " << key;
  }

  void run(const Action& a) {
    switch (a.op) {
      case Op::kGet:
        return check_get(a);
      case Op::kBof:
        EXPECT_EQ(RecordsTest::bof(ds_, static_cast<int16_t>(a.keyNumber)),
                  model_.bof(a.keyNumber));
        return;
      case Op::kEof:
        EXPECT_EQ(RecordsTest::eof(ds_, static_cast<int16_t>(a.keyNumber)),
                  model_.eof(a.keyNumber));
        return;
      case Op::kPut:
        return put_record(a.key, record_of(++changes_, data_length()));
      case Op::kPutLong:
        return put_record(a.key, record_of(++changes_, long_data_length()));
      case Op::kDelete:
        EXPECT_EQ(RecordsTest::del(ds_, a.key), model_.remove(a.key));
        return;
      case Op::kDeleteRun:
        return delete_run(a.count);
      case Op::kNote:
        return write_note();
      case Op::kFailedPut:
        return failed_put(a.key);
      case Op::kFlush:
        EXPECT_EQ(flush(ds_), 0);
        return;
      case Op::kReopen:
        ASSERT_EQ(close(ds_), 0);
        ASSERT_EQ(open(ds_), 0);
        model_.reopen();
        return;
    }
  }

  // Deletes the `count` stored records next to the primary key's position
  // in the direction of its last step: the pages the next steps go to.
  void delete_run(int count) {
    const GetOutcome at = model_.get(0, ORD_GET_CURRENT | ORD_KEY_ONLY, "");
    ASSERT_TRUE(at.found.has_value());
    auto keys = model_.keys(0);
    if (!walking_forwards_) std::reverse(keys.begin(), keys.end());
    const int ahead = walking_forwards_ ? 1 : -1;
    std::vector<std::string> doomed;
    for (const auto& [key, primary] : keys) {
      if (fold_compare(key, *at.found) * ahead > 0 &&
          static_cast<int>(doomed.size()) < count) {
        doomed.push_back(key);
      }
    }
    ASSERT_EQ(static_cast<int>(doomed.size()), count);
    for (const std::string& key : doomed) {
      ASSERT_EQ(RecordsTest::del(ds_, key), model_.remove(key)) << key;
    }
  }

  void write_note() {
    const HostText name("memo");
    const HostText value("note " + std::to_string(++changes_));
    EXPECT_EQ(ODXWRITENOTE(&ds_, name.get(), value.get()), 0);
  }

  // A put whose first file call fails: the call is refused and undone, and
  // the model stays as it was.
  void failed_put(const std::string& key) {
    ModelVar v;
    v.set(record_of(++changes_, data_length()));
    OrdxHookReset();
    OrdxHookFailMask(ORDX_OPS_FILES, 1, 0, 5);
    const int rc = put(ds_, key, v, ORD_PUT_ANY);
    const uint32_t injected = injected_file_failures();
    OrdxHookReset();
    EXPECT_NE(rc, 0) << "the put should have failed";
    EXPECT_GT(injected, 0u);
  }

  void check_get(const Action& a) {
    if ((a.flags & 0xF) == ORD_GET_NEXT) walking_forwards_ = true;
    if ((a.flags & 0xF) == ORD_GET_PREVIOUS) walking_forwards_ = false;
    ModelVar v;
    const ModelRecord sentinel{"sentinel", -7, "xxxxxx", "s"};
    v.set(sentinel);
    const auto k = static_cast<int16_t>(a.keyNumber);
    const GetResult r = RecordsTest::get(ds_, k, a.flags, a.key, &v);
    const GetOutcome m = model_.get(a.keyNumber, a.flags, a.key);
    EXPECT_EQ(r.code, m.code);
    EXPECT_EQ(r.found, m.found.value_or("?"));
    EXPECT_EQ(r.primary, m.primary.value_or("?"));
    const ModelRecord want = m.record.value_or(sentinel);
    EXPECT_EQ(v.string_at(kNameAt), want.name);
    EXPECT_EQ(v.i16_at(kAgeAt), want.number);
    EXPECT_EQ(v.string_at(kDataAt), want.notes);
  }

  RecordModel model_{kModelShape};
  int16_t ds_ = 0;
  int changes_ = 1000;
  bool walking_forwards_ = true;
};

INSTANTIATE_TEST_SUITE_P(PageSizes, StepMemoTest,
                         ::testing::ValuesIn(kTestedPageSizes), PageSizeName());

TEST_P(StepMemoTest, StepsAnswerAsTheSearchByKeyAfterEveryChange) {
  page_size_ = GetParam();
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.name);
    model_ = RecordModel(kModelShape);
    fill();
    for (std::size_t i = 0; i < s.actions.size(); ++i) {
      SCOPED_TRACE("action " + std::to_string(i));
      run(s.actions[i]);
      if (HasFatalFailure()) return;
    }
    ASSERT_EQ(close(ds_), 0);
    EXPECT_EQ(check(), "");
    std::error_code ignored;
    for (char letter : {'D', 'F', 'M'}) {
      std::filesystem::remove(file(letter), ignored);
    }
  }
}

}  // namespace
}  // namespace recmgr::records::testing
