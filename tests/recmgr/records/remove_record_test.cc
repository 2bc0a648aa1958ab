// Tests of ODXDELETE: records removed with their secondary index keys,
// keys matched without regard to case, already missing index keys, the
// header counters, and failures before and after the first write.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/delete.h"
#include "recmgr/engine/insert.h"
#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::records::testing {
namespace {

using Keys = std::vector<std::string>;
using RemoveRecordTest = RecordsTest;

TEST_F(RemoveRecordTest, MissingKeyGivesOneAndChangesNothing) {
  const int16_t ds = make(10, kPeopleLayout);
  Person p("n", 1, "c");
  ASSERT_EQ(put(ds, "a", p), 0);
  ASSERT_EQ(flush(ds), 0);
  const Bytes before = disk_image();
  EXPECT_EQ(del(ds, "b"), ORD_NOT_FOUND);
  ASSERT_EQ(flush(ds), 0);
  EXPECT_EQ(disk_image(), before) << "modificationCount unchanged";
}

TEST_F(RemoveRecordTest, KeyIsMatchedWithoutRegardToCaseAndBlanks) {
  const int16_t ds = make(10, kPeopleLayout);
  Person p("n", 1, "c");
  ASSERT_EQ(put(ds, "ABC", p), 0);
  ASSERT_EQ(put(ds, "x y", p), 0);
  EXPECT_EQ(del(ds, "abc"), 0);
  EXPECT_EQ(del(ds, "  X   Y "), 0);
  EXPECT_EQ(index_of(ds, 0), Keys{});
  EXPECT_EQ(index_of(ds, 1), Keys{});
  EXPECT_EQ(index_of(ds, 3), Keys{});
  ASSERT_EQ(close(ds), 0);
  EXPECT_EQ(check(), "");
}

TEST_F(RemoveRecordTest, OnlyNonEmptySecondaryValuesHaveIndexKeysToDelete) {
  const int16_t ds = make(10, kPeopleLayout);
  Person half("Ann", 1, ""), full("Bob", 2, "Rome");
  ASSERT_EQ(put(ds, "p1", half), 0);
  ASSERT_EQ(put(ds, "p2", full), 0);
  ASSERT_EQ(del(ds, "p1"), 0);
  EXPECT_EQ(index_of(ds, 1), (Keys{"Bob/p2"}));
  EXPECT_EQ(index_of(ds, 3), (Keys{"Rome/p2"}));
  EXPECT_EQ(index_of(ds, 0), (Keys{"p2"}));
}

TEST_F(RemoveRecordTest, AlreadyMissingIndexKeyCountsAsDeleted) {
  const int16_t ds = make(10, kPeopleLayout);
  Person p("Ann", 1, "Rome");
  ASSERT_EQ(put(ds, "p1", p), 0);
  const std::vector<uint8_t> name_key = {0x61, 'A', 'n', 'n', 0x01, 'p', '1'};
  ASSERT_EQ(with_block(ds,
                       [&](files::ControlBlock& cb) {
                         EXPECT_EQ(engine::delete_record(cb, name_key), 0);
                       }),
            0);
  EXPECT_EQ(index_of(ds, 1), Keys{});
  EXPECT_EQ(del(ds, "p1"), 0);
  EXPECT_EQ(index_of(ds, 3), Keys{});
  EXPECT_EQ(index_of(ds, 0), Keys{});
  EXPECT_EQ(record_count(ds), 0u);
}

TEST_F(RemoveRecordTest, RecordCountIsTwoAfterThreeAddsAndOneDelete) {
  const int16_t ds = make(10, kPeopleLayout);
  Person p("n", 1, "c");
  for (const char* key : {"a", "b", "c"}) {
    ASSERT_EQ(put(ds, key, p), 0);
  }
  EXPECT_EQ(record_count(ds), 3u);
  ASSERT_EQ(del(ds, "b"), 0);
  EXPECT_EQ(record_count(ds), 2u);
  EXPECT_EQ(modification_count(ds), 4u);
}

// A damaged record cannot be read, but it can be deleted, and with it every
// index key that names it (found by walking the index, since its values
// cannot be taken apart), so that the rest of the dataset stays usable.
TEST_F(RemoveRecordTest, RecordThatDoesNotFitTheLayoutIsStillDeleted) {
  const int16_t ds = make(10, kPeopleLayout);
  Person p("Ann", 1, "Rome");
  ASSERT_EQ(put(ds, "ok", p), 0);
  // A record stored by the engine directly: its name field claims 9 bytes
  // of which only 2 follow. Its index keys name it under key 1 and key 3.
  const std::vector<std::vector<uint8_t>> keys = {
      {0xFE, 'b', 'a', 'd'},
      {0x61, 'A', 'n', 'n', 0x01, 'b', 'a', 'd'},
      {0x63, 'O', 's', 'l', 'o', 0x01, 'B', 'A', 'D'}};
  const std::vector<uint8_t> data = {9, 0, 'A', 'n'};
  ASSERT_EQ(
      with_block(ds,
                 [&](files::ControlBlock& cb) {
                   for (const auto& key : keys) {
                     EXPECT_EQ(
                         engine::insert_record(
                             cb, key,
                             key[0] == 0xFE ? data : std::vector<uint8_t>{}, 0),
                         0);
                   }
                 }),
      0);
  Person q;
  EXPECT_EQ(get(ds, 0, ORD_GET_EQUAL, "bad", &q).code, kStoredRecordTruncated);
  EXPECT_EQ(del(ds, "bad"), 0);
  EXPECT_EQ(index_of(ds, 0), (Keys{"ok"}));
  EXPECT_EQ(index_of(ds, 1), (Keys{"Ann/ok"}));
  EXPECT_EQ(index_of(ds, 3), (Keys{"Rome/ok"}));
  EXPECT_EQ(get(ds, 0, ORD_GET_EQUAL, "bad", &q).code, kOrdNotFound);
  EXPECT_EQ(del(ds, "ok"), 0);
}

TEST_F(RemoveRecordTest, DeletedPositionContinuesFromItsNeighbours) {
  const int16_t ds = make(10, kPeopleLayout);
  Person p("n", 1, "c");
  for (const char* key : {"a", "b", "c"}) {
    ASSERT_EQ(put(ds, key, p), 0);
  }
  ASSERT_EQ(get(ds, 0, ORD_GET_EQUAL | ORD_KEY_ONLY, "b").code, 0);
  ASSERT_EQ(del(ds, "b"), 0);
  EXPECT_EQ(get(ds, 0, ORD_GET_NEXT | ORD_KEY_ONLY, "").found, "c");
  ASSERT_EQ(get(ds, 0, ORD_GET_EQUAL | ORD_KEY_ONLY, "c").code, 0);
  ASSERT_EQ(del(ds, "c"), 0);
  EXPECT_EQ(get(ds, 0, ORD_GET_PREVIOUS | ORD_KEY_ONLY, "").found, "a");
}

// Fails the n-th file call of a delete of `key` from a dataset of
// `records` people, for n = 1, 2, ... until no call is left to fail; the
// cache is emptied first, so the delete reads from the disk. Every failure
// gives a code and changes nothing: the record and its index key are still
// found, the same delete then succeeds, and the closed dataset checks
// sound. Returns the codes seen.
std::set<int> sweep_delete(RecordsTest& t, int records, const std::string& key,
                           const std::string& victim_name) {
  std::set<int> codes;
  bool swept = false;
  for (uint32_t n = 1; n < 200 && !swept; ++n) {
    SCOPED_TRACE(n);
    const std::string name = key + "-" + std::to_string(n);
    const int16_t ds = t.make(10, kPeopleLayout, name);
    for (int i = 0; i < records; ++i) {
      Person p("name" + std::to_string(100 + i), static_cast<int16_t>(i),
               std::string(8, static_cast<char>('a' + i % 26)));
      EXPECT_EQ(t.put(ds, "k" + std::to_string(100 + i), p), 0);
    }
    EXPECT_EQ(t.close(ds), 0);
    int16_t again = 0;
    EXPECT_EQ(t.open(again, name), 0);
    RecordsTest::cold_cache(again);
    OrdxHookFailMask(ORDX_OPS_FILES, n, 0, 5);
    const int rc = t.del(again, key);
    const uint32_t failures = RecordsTest::injected_file_failures();
    // The room kept ahead of the log, reserved once the call is logged: a
    // failure there empties the log by a checkpoint, and the call stands.
    const bool absorbed =
        rc == 0 && failures == OrdxHookInjected(ORDX_OP_RESERVE_SPACE);
    const bool injected = failures > 0;
    OrdxHookReset();
    swept = !injected;
    const GetResult primary =
        t.get(again, 0, ORD_GET_EQUAL | ORD_KEY_ONLY, key);
    const GetResult secondary =
        t.get(again, 1, ORD_GET_EQUAL | ORD_KEY_ONLY, victim_name);
    if (injected && !absorbed) {
      EXPECT_NE(rc, 0);
      codes.insert(rc);
      EXPECT_EQ(primary.code, 0) << "the record stays";
      EXPECT_EQ(secondary.code, 0) << "its index key stays";
      EXPECT_EQ(t.del(again, key), 0) << "the dataset still works";
    } else {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(primary.code, ORD_NOT_FOUND);
      EXPECT_EQ(secondary.code, ORD_NOT_FOUND);
    }
    EXPECT_EQ(t.close(again), 0);
    EXPECT_EQ(t.check(name), "");
  }
  EXPECT_TRUE(swept);
  return codes;
}

// A failure anywhere in a delete takes it back whole. The codes still
// tell where it failed: 346 while the secondary index keys were deleted,
// 347 while the record itself was, after its index keys; the disk error
// for a page or the log record.
TEST_F(RemoveRecordTest, FailedDeleteChangesNothing) {
  const std::set<int> allowed = {ORD_DISK_ERROR, kDeleteSecondaryFailed,
                                 kDeletePrimaryFailed};
  // 40 people: the record's name key lies on a page of its own.
  const std::set<int> first = sweep_delete(*this, 40, "k120", "name120");
  // 100 people: the record lies on a page after its index keys.
  const std::set<int> second = sweep_delete(*this, 100, "k180", "name180");
  for (int code : first) EXPECT_EQ(allowed.count(code), 1u) << code;
  for (int code : second) EXPECT_EQ(allowed.count(code), 1u) << code;
}

}  // namespace
}  // namespace recmgr::records::testing
