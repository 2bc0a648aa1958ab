// Tests of ODXPUT: the put modes and their refusals, blank-normalised and
// case-insensitive primary keys, the secondary index kept in step, the
// header counters, the failure of the secondary upkeep after the record
// was written, and a look-up of the stored record that fails (a read, a
// broken record) stopping the put with its own code.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/test_hooks.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/format/page_format.h"
#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::records::testing {
namespace {

using Keys = std::vector<std::string>;
using PutRecordTest = RecordsTest;

TEST_F(PutRecordTest, ModesAddReplaceOrRefuseAsTabled) {
  const struct {
    int mode;
    bool stored;  // the key holds a record before the put
    int code;
    const char* note;
  } cases[] = {
      {ORD_PUT_ANY, false, 0, "any adds"},
      {ORD_PUT_ANY, true, 0, "any replaces"},
      {ORD_PUT_ADD, false, 0, "add adds"},
      {ORD_PUT_ADD, true, ORD_UPDATE_VIOLATION, "add of a stored key"},
      {ORD_PUT_REPLACE, false, ORD_UPDATE_VIOLATION, "replace of none"},
      {ORD_PUT_REPLACE, true, 0, "replace replaces"},
      {4, false, 0, "4 is any"},
      {4, true, 0, "4 is any (replace)"},
      {8, true, 0, "bit 3 ignored"},
      {9, true, ORD_UPDATE_VIOLATION, "bit 3 ignored: add"},
      {3, false, ORD_BAD_PARAMETER_VALUE, "3"},
      {5, true, ORD_BAD_PARAMETER_VALUE, "5"},
      {6, false, ORD_BAD_PARAMETER_VALUE, "6"},
      {7, true, ORD_BAD_PARAMETER_VALUE, "7"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    const std::string name = "m" + std::to_string(n++);
    const int16_t ds = make(10, kPeopleLayout, name);
    Person old("OLD", 1, "Here");
    if (c.stored) {
      ASSERT_EQ(put(ds, "key", old), 0);
    }
    ASSERT_EQ(flush(ds), 0);
    const Bytes before = disk_image(name);
    const uint32_t records = header_u32(format::kRecordCountOffset, name);
    const uint32_t changes = header_u32(format::kModificationCountOffset, name);
    Person fresh("NEW", 2, "There");
    EXPECT_EQ(put(ds, "key", fresh, static_cast<int16_t>(c.mode)), c.code);
    ASSERT_EQ(flush(ds), 0);
    Person got;
    const GetResult r = get(ds, 0, ORD_GET_EQUAL, "key", &got);
    if (c.code != 0) {
      EXPECT_EQ(disk_image(name), before) << "a refused put writes nothing";
      EXPECT_EQ(r.code, c.stored ? 0 : ORD_NOT_FOUND);
      if (c.stored) {
        EXPECT_EQ(got.name(), "OLD");
      }
    } else {
      EXPECT_EQ(r.code, 0);
      EXPECT_EQ(got.name(), "NEW");
      EXPECT_EQ(header_u32(format::kRecordCountOffset, name),
                records + (c.stored ? 0 : 1));
      EXPECT_EQ(header_u32(format::kModificationCountOffset, name),
                changes + 1);
      EXPECT_EQ(index_of(ds, 1), (Keys{"NEW/key"}));
    }
    ASSERT_EQ(close(ds), 0);
    EXPECT_EQ(check(name), "");
  }
}

TEST_F(PutRecordTest, KeysAreBlankNormalisedAndReplacedWithoutRegardToCase) {
  const int16_t ds = make(10, "$,%");
  RecordVar v(6, {0});
  v.set_string(0, "first");
  ASSERT_EQ(put(ds, "  ab  c ", v), 0);
  EXPECT_EQ(index_of(ds, 0), (Keys{"ab c"}));
  v.set_string(0, "second");
  ASSERT_EQ(put(ds, "AB C", v, ORD_PUT_REPLACE), 0);
  EXPECT_EQ(index_of(ds, 0), (Keys{"AB C"})) << "the new letter case is kept";
  EXPECT_EQ(record_count(ds), 1u);
  RecordVar got(6, {0});
  EXPECT_EQ(get(ds, 0, ORD_GET_EQUAL, "ab c", &got).code, 0);
  EXPECT_EQ(got.string_at(0), "second");
}

TEST_F(PutRecordTest, UnusableKeysAreRefusedWithSixAndWriteNothing) {
  const int16_t ds = make(10, kPeopleLayout);
  Person p("n", 1, "c");
  ASSERT_EQ(put(ds, "keep", p), 0);
  ASSERT_EQ(flush(ds), 0);
  const Bytes before = disk_image();
  const struct {
    std::string key;
    const char* note;
  } cases[] = {
      {"", "empty"},
      {"    ", "blanks only"},
      {std::string(11, 'k'), "longer than the key length"},
      {std::string(256, 'k'), "longer than 255"},
      {std::string("a\x01"
                   "b",
                   3),
       "01h inside"},
      {std::string("a\0b", 3), "00h inside"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(put(ds, c.key, p), ORD_INVALID_KEY);
    ASSERT_EQ(flush(ds), 0);
    EXPECT_EQ(disk_image(), before);
  }
  EXPECT_EQ(put(ds, "  " + std::string(10, 'k') + "  ", p), 0)
      << "a key that fits once its blanks are trimmed";
}

TEST_F(PutRecordTest, ChangedSecondaryValueMovesItsIndexKeyButCaseDoesNot) {
  const int16_t ds = make(10, kPeopleLayout);
  Person p("SMITH", 1, "Oslo");
  ASSERT_EQ(put(ds, "p1", p), 0);
  EXPECT_EQ(index_of(ds, 1), (Keys{"SMITH/p1"}));
  p.set("JONES", 1, "Oslo");
  ASSERT_EQ(put(ds, "p1", p), 0);
  EXPECT_EQ(index_of(ds, 1), (Keys{"JONES/p1"}));
  EXPECT_EQ(get(ds, 1, ORD_GET_EQUAL | ORD_KEY_ONLY, "smith").code,
            ORD_NOT_FOUND);
  p.set("jones", 1, "OSLO");
  ASSERT_EQ(put(ds, "p1", p), 0);
  EXPECT_EQ(index_of(ds, 1), (Keys{"JONES/p1"}))
      << "a change of letter case keeps the stored index key";
  EXPECT_EQ(index_of(ds, 3), (Keys{"Oslo/p1"}));
  Person got;
  ASSERT_EQ(get(ds, 1, ORD_GET_EQUAL, "JONES", &got).code, 0);
  EXPECT_EQ(got.name(), "jones") << "the record itself has the new value";
  ASSERT_EQ(close(ds), 0);
  EXPECT_EQ(check(), "");
}

TEST_F(PutRecordTest, EmptySecondaryValuesStoreNoIndexKey) {
  const int16_t ds = make(10, kPeopleLayout);
  Person blank("", 1, "   ");
  ASSERT_EQ(put(ds, "a", blank), 0);
  Person named("  Ann   Lee ", 2, "");
  ASSERT_EQ(put(ds, "b", named), 0);
  EXPECT_EQ(index_of(ds, 1), (Keys{"Ann Lee/b"})) << "values are normalised";
  EXPECT_EQ(index_of(ds, 3), Keys{});
  EXPECT_EQ(index_of(ds, 0), (Keys{"a", "b"}));
  named.set("", 2, "Rome");
  ASSERT_EQ(put(ds, "b", named), 0);
  EXPECT_EQ(index_of(ds, 1), Keys{}) << "emptied: the index key is deleted";
  EXPECT_EQ(index_of(ds, 3), (Keys{"Rome/b"}));
}

TEST_F(PutRecordTest, UnusableSecondaryValuesGiveSixteenAndWriteNothing) {
  const int16_t ds = make(10, kPeopleLayout);
  Person keep("Keep", 1, "Here");
  ASSERT_EQ(put(ds, "k", keep), 0);
  ASSERT_EQ(flush(ds), 0);
  const Bytes before = disk_image();
  const struct {
    std::string name;
    std::string city;
    const char* note;
  } cases[] = {
      {std::string(21, 'n'), "c", "name longer than 20"},
      {"n", std::string(11, 'c'), "city longer than 10"},
      {"n", "  " + std::string(9, 'c') + "  ",
       "13 bytes that normalise to 9 are still too long"},
      {std::string("a\x01"
                   "b",
                   3),
       "c", "01h in a value"},
      {"n", std::string("a\0b", 3), "00h in a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    Person bad(c.name, 2, c.city);
    EXPECT_EQ(put(ds, "k", bad), ORD_INVALID_SECONDARY_KEY);
    EXPECT_EQ(put(ds, "new", bad), ORD_INVALID_SECONDARY_KEY);
    ASSERT_EQ(flush(ds), 0);
    EXPECT_EQ(disk_image(), before);
  }
  Person got;
  ASSERT_EQ(get(ds, 0, ORD_GET_EQUAL, "k", &got).code, 0);
  EXPECT_EQ(got.name(), "Keep");
}

TEST_F(PutRecordTest, SingleKeyDatasetCountsOnlyNewRecords) {
  const int16_t ds = make(10, "$,%");
  RecordVar v(6, {0});
  v.set_string(0, "x");
  for (const char* key : {"a", "b", "a", "c", "B"}) {
    ASSERT_EQ(put(ds, key, v), 0) << key;
  }
  EXPECT_EQ(record_count(ds), 3u);
  EXPECT_EQ(modification_count(ds), 5u);
  EXPECT_EQ(index_of(ds, 0), (Keys{"a", "B", "c"}));
}

TEST_F(PutRecordTest, RecordCountAndModificationCountSurviveReopening) {
  const int16_t ds = make(10, kPeopleLayout);
  Person p("n", 1, "c");
  for (const char* key : {"a", "b", "c"}) {
    ASSERT_EQ(put(ds, key, p), 0);
  }
  EXPECT_EQ(put(ds, "a", p, ORD_PUT_ADD), ORD_UPDATE_VIOLATION);
  ASSERT_EQ(del(ds, "b"), 0);
  EXPECT_EQ(del(ds, "b"), ORD_NOT_FOUND);
  ASSERT_EQ(close(ds), 0);
  EXPECT_EQ(header_u32(format::kRecordCountOffset), 2u);
  EXPECT_EQ(header_u32(format::kModificationCountOffset), 4u);
  EXPECT_EQ(check(), "");
}

TEST_F(PutRecordTest, RecordVariableThatCannotBeEncodedWritesNothing) {
  const int16_t ds = make(10, kPeopleLayout);
  ASSERT_EQ(flush(ds), 0);
  const Bytes before = disk_image();
  const int16_t handle = ds;
  const int16_t mode = 0;
  const HostText key("k");
  int16_t on_stack[5] = {};
  EXPECT_EQ(ODXPUT(&handle, key.get(), nullptr, &mode), kRecordAddressUnusable);
  EXPECT_EQ(ODXPUT(&handle, key.get(), on_stack, &mode),
            kRecordAddressUnusable);
  RecordVar small(6, {0});
  EXPECT_EQ(put(ds, "k", small), ORD_BAD_FORMAT)
      << "the layout reaches past the variable's block";
  Person dead;
  dead.set_i16(kAgeAt, 1);
  (void)format::store_u32(dead.bytes(), kNameAt, 0x12340000);
  EXPECT_EQ(put(ds, "k", dead), ORD_BAD_FORMAT) << "a string handle of nothing";
  (void)format::store_u32(dead.bytes(), kNameAt, 0);
  ASSERT_EQ(flush(ds), 0);
  EXPECT_EQ(disk_image(), before);
}

TEST_F(PutRecordTest, ReadOnlyDatasetRefusesPutsAndDeletesWithThree) {
  const int16_t ds = make(10, kPeopleLayout);
  ASSERT_EQ(with_block(ds, [](files::ControlBlock& cb) { cb.writable = 0; }),
            0);
  Person p("n", 1, "c");
  EXPECT_EQ(put(ds, "k", p), ORD_ACCESS_DENIED);
  EXPECT_EQ(del(ds, "k"), ORD_ACCESS_DENIED);
  ASSERT_EQ(with_block(ds, [](files::ControlBlock& cb) { cb.writable = 1; }),
            0);
}

// Fails the n-th file call of a put that replaces a record and changes its
// secondary values, for n = 1, 2, ... until no call is left to fail; the
// cache is emptied first, so the look-up and the index upkeep read from
// the disk. Every failure gives a code and changes nothing: the record and
// the three indexes are as before, the same put then succeeds, and the
// closed dataset checks sound.
TEST_F(PutRecordTest, FailedPutChangesNothing) {
  std::set<int> codes;
  bool swept = false;
  for (uint32_t n = 1; n < 200 && !swept; ++n) {
    SCOPED_TRACE(n);
    const std::string name = "f" + std::to_string(n);
    const int16_t ds = make(10, kPeopleLayout, name);
    for (int i = 0; i < 40; ++i) {
      Person p("name" + std::to_string(i), static_cast<int16_t>(i),
               std::string(8, static_cast<char>('a' + i % 26)));
      ASSERT_EQ(put(ds, "k" + std::to_string(100 + i), p), 0);
    }
    ASSERT_EQ(close(ds), 0);
    int16_t again = 0;
    ASSERT_EQ(open(again, name), 0);
    const std::vector<Keys> before = {index_of(again, 0), index_of(again, 1),
                                      index_of(again, 3)};
    Person changed("zzz", 99, "zzz");
    cold_cache(again);
    OrdxHookFailMask(ORDX_OPS_FILES, n, 0, 5);
    const int rc = put(again, "k120", changed);
    const uint32_t failures = injected_file_failures();
    // The room kept ahead of the log, reserved once the call is logged: a
    // failure there empties the log by a checkpoint, and the call stands.
    const bool absorbed =
        rc == 0 && failures == OrdxHookInjected(ORDX_OP_RESERVE_SPACE);
    const bool injected = failures > 0;
    OrdxHookReset();
    swept = !injected;
    if (absorbed) {
      Person got;
      EXPECT_EQ(get(again, 0, ORD_GET_EQUAL, "k120", &got).code, 0);
      EXPECT_EQ(got.name(), "zzz");
    } else if (injected) {
      EXPECT_NE(rc, 0);
      codes.insert(rc);
      const std::vector<Keys> after = {index_of(again, 0), index_of(again, 1),
                                       index_of(again, 3)};
      EXPECT_EQ(after, before) << "a failed put changes nothing";
      Person got;
      EXPECT_EQ(get(again, 0, ORD_GET_EQUAL, "k120", &got).code, 0);
      EXPECT_EQ(got.name(), "name20");
      EXPECT_EQ(put(again, "k120", changed), 0) << "the dataset still works";
    } else {
      EXPECT_EQ(rc, 0);
    }
    ASSERT_EQ(close(again), 0);
    EXPECT_EQ(check(name), "");
  }
  EXPECT_TRUE(swept);
  EXPECT_GT(codes.size(), 0u);
}

// The memory calls (allocations, resizes and locks of blocks) the record
// exports make.
constexpr uint64_t kMemoryOps = ORDX_OP_BIT(ORDX_OP_GLOBAL_ALLOC) |
                                ORDX_OP_BIT(ORDX_OP_GLOBAL_REALLOC) |
                                ORDX_OP_BIT(ORDX_OP_GLOBAL_LOCK);

uint32_t memory_calls(uint32_t (*count)(OrdxHookOp)) {
  return count(ORDX_OP_GLOBAL_ALLOC) + count(ORDX_OP_GLOBAL_REALLOC) +
         count(ORDX_OP_GLOBAL_LOCK);
}

// Fails, one at a time, each memory call of a put that replaces a record
// and changes its secondary values, and of a delete, until no call is left
// to fail. A failure must end the call with a code and change nothing;
// among them is the lock of the stored record's block, whose values are
// taken for their index keys to go, so that no put stores the record and
// leaves its old values' keys behind. The sweep ends too at the control
// block locked again to end the call, the last memory call that can fail
// it: that failure (4) is not undone, and the call's changes stay behind
// for the calls after it (a fault of the detach, apart from these), so
// each call has a dataset of its own.
TEST_F(PutRecordTest, MemoryFailuresEndTheCallAndChangeNothing) {
  Person changed("zzz", 99, "zzz");
  const struct {
    const char* note;
    std::function<int(int16_t)> call;
  } calls[] = {
      {"replace", [&](int16_t ds) { return put(ds, "k120", changed); }},
      {"delete", [&](int16_t ds) { return del(ds, "k121"); }},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.note);
    const int16_t ds = make(10, kPeopleLayout, c.note);
    for (int i = 0; i < 40; ++i) {
      Person p("name" + std::to_string(i), static_cast<int16_t>(i),
               std::string(8, static_cast<char>('a' + i % 26)));
      ASSERT_EQ(put(ds, "k" + std::to_string(100 + i), p), 0);
    }
    ASSERT_EQ(flush(ds), 0);
    const Bytes image = disk_image(c.note);
    const std::vector<Keys> before = {index_of(ds, 0), index_of(ds, 1),
                                      index_of(ds, 3)};
    bool ended = false;
    for (uint32_t n = 1; n < 500 && !ended; ++n) {
      SCOPED_TRACE(n);
      OrdxHookFailMask(kMemoryOps, n, 0, 8);
      const int rc = c.call(ds);
      const bool injected = memory_calls(OrdxHookInjected) != 0;
      OrdxHookReset();
      if (!injected || rc == ORD_BAD_DATASET_NUMBER) {
        ended = true;
        EXPECT_EQ(rc, injected ? ORD_BAD_DATASET_NUMBER : 0);
        continue;
      }
      EXPECT_NE(rc, 0) << "a failure was passed over";
      const std::vector<Keys> after = {index_of(ds, 0), index_of(ds, 1),
                                       index_of(ds, 3)};
      EXPECT_EQ(after, before);
      ASSERT_EQ(flush(ds), 0);
      EXPECT_EQ(disk_image(c.note), image) << "the files keep their bytes";
    }
    EXPECT_TRUE(ended);
    (void)close(ds);
  }
}

// A dataset with secondary keys, and one whose stored record cannot be
// read, for the tests of a failed look-up below.
class PutLookUpTest : public RecordsTest {
 public:
  static constexpr int kPeople = 150;  // primary entries on several pages

  static std::string person_key(int i) { return "k" + std::to_string(100 + i); }

  // Dataset `name` with kPeople persons under k100, k101, ..., closed and
  // opened again (`ds`).
  void make_people(const std::string& name, int16_t& ds) {
    const int16_t first = make(10, kPeopleLayout, name);
    for (int i = 0; i < kPeople; ++i) {
      Person p("name" + std::to_string(i), static_cast<int16_t>(i),
               "city" + std::to_string(i % 7));
      ASSERT_EQ(put(first, person_key(i), p), 0);
    }
    ASSERT_EQ(close(first), 0);
    ASSERT_EQ(open(ds, name), 0);
  }

  // Every key of the three indexes, in order: keys 1 and 3, then the
  // primary keys, whose entries come last in the dataset. The page in the
  // buffer is then the last one, which does not hold k100.
  static std::vector<Keys> indexes(int16_t ds) {
    Keys names = index_of(ds, 1);
    Keys cities = index_of(ds, 3);
    return {std::move(names), std::move(cities), index_of(ds, 0)};
  }
};

// The put reads the record stored under its key first (the dataset has
// secondary keys, whose old index keys must go). Here that read fails once
// (DOS error 30, read fault: not retried), and the put must stop with the
// disk error and write nothing. Had the failed look-up been taken for "no
// record stored", ORD_PUT_REPLACE would have given 2, and ORD_PUT_ADD and
// ORD_PUT_ANY would have gone on to the insertion, whose own search reads
// again and succeeds: a new record written (0), a stored one replaced with
// its old secondary keys left in the index (0), or, for an add of a stored
// key, 2 from the insertion after the modification count was raised. Once
// the read succeeds, the same put gives what its mode gives.
TEST_F(PutLookUpTest,
       FailedReadOfTheStoredRecordGivesDiskErrorAndWritesNothing) {
  const struct {
    int16_t mode;
    bool stored;  // the key holds a record
    int then;     // the code of the same put without the failure
    const char* note;
  } cases[] = {
      {ORD_PUT_ANY, true, 0, "any, stored key"},
      {ORD_PUT_ANY, false, 0, "any, new key"},
      {ORD_PUT_ADD, true, ORD_UPDATE_VIOLATION, "add, stored key"},
      {ORD_PUT_ADD, false, 0, "add, new key"},
      {ORD_PUT_REPLACE, true, 0, "replace, stored key"},
      {ORD_PUT_REPLACE, false, ORD_UPDATE_VIOLATION, "replace, new key"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    const std::string name = "r" + std::to_string(n++);
    int16_t ds = 0;
    ASSERT_NO_FATAL_FAILURE(make_people(name, ds));
    const std::vector<Keys> before = indexes(ds);
    ASSERT_EQ(flush(ds), 0);
    const Bytes image = disk_image(name);
    // k100 is the first record, k099 sorts just before it: both on a page
    // that is not in the buffer, so that the look-up must read.
    const std::string key = c.stored ? person_key(0) : "k099";
    Person fresh("NEW", 2, "There");

    cold_cache(ds);
    OrdxHookFail(ORDX_OP_LREAD, 1, 0, 30);
    const int rc = put(ds, key, fresh, c.mode);
    const uint32_t failed_reads = OrdxHookInjected(ORDX_OP_LREAD);
    OrdxHookReset();
    ASSERT_EQ(failed_reads, 1u) << "the look-up read nothing from the disk";
    EXPECT_EQ(rc, ORD_DISK_ERROR);

    ASSERT_EQ(flush(ds), 0);
    EXPECT_EQ(disk_image(name), image) << "a failed look-up writes nothing";
    EXPECT_EQ(indexes(ds), before);
    Person got;
    const GetResult r = get(ds, 0, ORD_GET_EQUAL, key, &got);
    EXPECT_EQ(r.code, c.stored ? 0 : ORD_NOT_FOUND);
    if (c.stored) {
      EXPECT_EQ(got.name(), "name0");
    }

    EXPECT_EQ(put(ds, key, fresh, c.mode), c.then) << "without the failure";
    ASSERT_EQ(close(ds), 0);
    EXPECT_EQ(check(name), "");
  }
}

// The record stored under the key is there but cannot be delivered: its
// last fragment was renumbered as a middle one, so the next record breaks
// the chain (333). The put must stop with the delivery's code in every
// mode and write nothing. Had the failure been taken for "no record
// stored", ORD_PUT_ANY would have written the new record over the broken
// one (0), ORD_PUT_ADD would have given 2 from the insertion after the
// modification count was raised, and ORD_PUT_REPLACE would have given 2.
TEST_F(PutLookUpTest, UndeliverableStoredRecordStopsThePutWithTheDeliveryCode) {
  // Layout "$,X10$": a text of any length, and key 2.
  auto record = [](const std::string& text, const std::string& tag) {
    auto v = std::make_unique<RecordVar>(8, std::vector<uint32_t>{0, 4});
    v->set_string(0, text);
    v->set_string(4, tag);
    return v;
  };
  const int16_t first = make(10, "$,X10$");
  ASSERT_EQ(put(first, "big", *record(std::string(3000, 'd'), "tag")), 0);
  ASSERT_EQ(put(first, "zzz", *record("small", "end")), 0);
  ASSERT_EQ(close(first), 0);
  ASSERT_EQ(check(), "");

  // The entry of big's last fragment: fragment number, then key length 4
  // and the index key FEh "big".
  Bytes data = read_file(file('D'));
  const Bytes tail = {4, 0xFE, 'b', 'i', 'g'};
  std::size_t last = 0;
  int last_fragment = 0;
  for (std::size_t at = format::kEntryFragmentOffset;
       at + 2 + tail.size() <= data.size(); ++at) {
    if (!std::equal(tail.begin(), tail.end(), data.begin() + at + 2)) continue;
    const auto fragment = static_cast<int16_t>(data[at] | data[at + 1] << 8);
    if (fragment < format::kOnlyFragment) {
      last = at;
      last_fragment = fragment;
    }
  }
  ASSERT_NE(last, 0u) << "big is not stored in fragments";
  poke(file('D'), last,
       {static_cast<uint8_t>(-last_fragment), 0});  // a middle fragment
  ASSERT_NE(check(), "") << "the damage is not seen";

  int16_t ds = 0;
  ASSERT_EQ(open(ds), 0);
  ASSERT_EQ(get(ds, 0, ORD_GET_EQUAL | ORD_KEY_ONLY, "big").code, 0)
      << "the key itself is found";
  auto got = record("", "");
  EXPECT_EQ(get(ds, 0, ORD_GET_EQUAL, "big", got.get()).code,
            kFragmentChainBroken);
  ASSERT_EQ(flush(ds), 0);
  const Bytes image = disk_image();
  const std::vector<Keys> before = {index_of(ds, 0), index_of(ds, 2)};
  for (const int16_t mode : {ORD_PUT_ANY, ORD_PUT_ADD, ORD_PUT_REPLACE}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(put(ds, "big", *record("new", "new"), mode),
              kFragmentChainBroken);
    ASSERT_EQ(flush(ds), 0);
    EXPECT_EQ(disk_image(), image) << "a failed look-up writes nothing";
    EXPECT_EQ((std::vector<Keys>{index_of(ds, 0), index_of(ds, 2)}), before);
  }
}

}  // namespace
}  // namespace recmgr::records::testing
