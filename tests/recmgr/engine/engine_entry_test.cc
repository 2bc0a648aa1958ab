// tests/recmgr/engine/engine_entry_test.cc - the engine's entry points by
// ordinal: key lengths, insert modes and data blocks, stepping over records
// of several fragments in both directions, both ends, and the file length
// function.
#include "recmgr/engine/engine_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/file_lengths.h"
#include "recmgr/exports/ordinal_table.h"
#include "recmgr/files/file_access.h"
#include "recmgr/format/byte_order.h"
#include "tests/recmgr/support/dataset_fixture.h"

namespace recmgr::engine {
namespace {

using testing::Bytes;
using testing::DatasetPlan;
using testing::DatasetTest;
using testing::key_bytes;
using testing::PagePlan;
using testing::pattern;
using testing::sample_plan;

// A record data block holding `data`, as a caller makes one.
uint16_t make_block(const Bytes& data, std::size_t extra = 0) {
  // The block holds a two-byte length word followed by the data, plus `extra` spare bytes; for
  // 3,000 data bytes and no extra that is 3,002 bytes.
  const uint16_t handle =
      GlobalAlloc(GHND, static_cast<uint32_t>(data.size() + 2 + extra));
  auto* base = static_cast<uint8_t*>(GlobalLock(handle));
  // The span covers the whole allocation, so the length word goes at offset 0 and the data starts
  // at offset 2.
  const auto block = std::span<uint8_t>(base, data.size() + 2 + extra);
  (void)format::store_u16(block, 0, static_cast<uint16_t>(data.size()));
  std::copy(data.begin(), data.end(), block.begin() + 2);
  // The block is returned unlocked and stays the caller's, so every test frees it itself and
  // checks that GlobalFree gives 0.
  GlobalUnlock(handle);
  return handle;
}

class EngineEntryTest : public DatasetTest {
 protected:
  // One step through `step`; the key and data found, or the code.
  int step(OrdxEngineStepFn fn, std::string& key, Bytes& data) {
    // 256 bytes hold the longest accepted key, 255 bytes, with its terminating zero.
    char buffer[256] = {};
    int16_t handle = 0;
    const int rc = fn(cb_, buffer, &handle);
    // The key and the block are read only on success; on a failure both come back empty and no
    // handle is taken.
    key = rc == 0 ? buffer : "";
    data = rc == 0 ? take_block(static_cast<uint16_t>(handle)) : Bytes();
    return rc;
  }
  int insert(const std::string& key, uint16_t block, int16_t mode) {
    const auto handle = static_cast<int16_t>(block);
    // engine_insert takes the handle and the mode by pointer, so both are copied to locals first.
    return engine_insert(cb_, key.c_str(), &handle, &mode);
  }
};

TEST_F(EngineEntryTest, EntryPointsAreAtTheirOrdinalsWithTheirTypes) {
  struct Case {
    int ordinal;
    void* function;
  };
  const Case cases[] = {
      {ORDXMGR_ORD_ENGINE_FIND, reinterpret_cast<void*>(&engine_find)},
      {ORDXMGR_ORD_ENGINE_NEXT, reinterpret_cast<void*>(&engine_next)},
      {ORDXMGR_ORD_ENGINE_PREVIOUS, reinterpret_cast<void*>(&engine_previous)},
      {ORDXMGR_ORD_ENGINE_CURRENT, reinterpret_cast<void*>(&engine_current)},
      {ORDXMGR_ORD_ENGINE_INSERT, reinterpret_cast<void*>(&engine_insert)},
      {ORDXMGR_ORD_ENGINE_DELETE, reinterpret_cast<void*>(&engine_delete)},
      {ORDXMGR_ORD_ENGINE_FIRST, reinterpret_cast<void*>(&engine_first)},
      {ORDXMGR_ORD_ENGINE_END, reinterpret_cast<void*>(&engine_end)},
      {ORDXMGR_ORD_SET_FILE_LENGTH, reinterpret_cast<void*>(&set_file_length)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ordinal);
    // Each listed entry point must be the function the ordinal table gives for its ordinal.
    EXPECT_EQ(exports::ordinal_function(c.ordinal), c.function);
  }
  // Called through the public pointer types (the sanitizer build checks
  // the function types of such calls).
  open_attached(sample_plan());
  auto first = reinterpret_cast<OrdxEnginePlaceFn>(
      exports::ordinal_function(ORDXMGR_ORD_ENGINE_FIRST));
  auto next = reinterpret_cast<OrdxEngineStepFn>(
      exports::ordinal_function(ORDXMGR_ORD_ENGINE_NEXT));
  auto find = reinterpret_cast<OrdxEngineFindFn>(
      exports::ordinal_function(ORDXMGR_ORD_ENGINE_FIND));
  // engine_first places the cursor before the first record, so the next step delivers the lowest
  // key, apple.
  ASSERT_EQ(first(cb_), 0);
  std::string key;
  Bytes data;
  ASSERT_EQ(step(next, key, data), 0);
  EXPECT_EQ(key, "apple");
  int16_t handle = 0;
  EXPECT_EQ(find(cb_, "kiwi", &handle), 0);
  // find fills in a handle to the record's data block, which take_block reads and takes over.
  EXPECT_EQ(take_block(static_cast<uint16_t>(handle)), key_bytes("K"));
}

TEST_F(EngineEntryTest, KeyLengthsAreCheckedBeforeAnySearch) {
  DatasetPlan plan;
  plan.pages = {PagePlan{}};
  plan.keySlotSize = 258;  // keys of 255 bytes fit a first-key slot
  open_attached(plan);
  // 255 bytes is the longest key accepted; the loop below shows that 256 is refused.
  const std::string longest(255, 'q');
  const uint16_t block = make_block(key_bytes("long"));
  ASSERT_EQ(insert(longest, block, 0), 0);
  EXPECT_EQ(GlobalFree(block), 0);  // the block stayed the caller's
  int16_t handle = 0;
  ASSERT_EQ(engine_find(cb_, longest.c_str(), &handle), 0);
  EXPECT_EQ(take_block(static_cast<uint16_t>(handle)), key_bytes("long"));

  // The page and the hook counters are saved so the checks after the loop can show that a refused
  // key causes no read, no seek and no change of page.
  const uint16_t page = cb_->currentPage;
  const uint32_t reads = OrdxHookCalls(ORDX_OP_LREAD);
  const uint32_t seeks = OrdxHookCalls(ORDX_OP_LLSEEK);
  const std::string too_long(256, 'q');
  // Each of the three keys is refused: one byte too long, empty and null.
  for (const char* key :
       {too_long.c_str(), "", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(engine_find(cb_, key, &handle), kOrdInvalidKey);
    // The null handle and mode are never reached, because the key is checked first.
    EXPECT_EQ(engine_insert(cb_, key, nullptr, nullptr), kOrdInvalidKey);
    EXPECT_EQ(engine_delete(cb_, key), kOrdInvalidKey);
  }
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LREAD), reads);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LLSEEK), seeks);
  EXPECT_EQ(cb_->currentPage, page);
}

TEST_F(EngineEntryTest, InsertModesAndDataBlocks) {
  open_attached(sample_plan());
  struct Case {
    const char* key;
    int16_t mode;
    int expected;
    const char* note;
  };
  // The order matters: the refused cases run before zebra is added, mode 1 adds only, mode 2
  // replaces only, and modes outside 0 to 2 are refused.
  const Case cases[] = {
      {"zebra", 3, kOrdBadParameterValue, "mode 3"},
      {"zebra", -1, kOrdBadParameterValue, "mode -1"},
      {"zebra", 2, kOrdUpdateViolation, "replace a missing key"},
      {"apple", 1, kOrdUpdateViolation, "add a stored key"},
      {"zebra", 1, 0, "add"},
      {"apple", 2, 0, "replace"},
  };
  const Bytes data = pattern(3000, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const uint16_t block = make_block(data);
    EXPECT_EQ(insert(c.key, block, c.mode), c.expected);
    // The block is freed after every case, whether the insert succeeded or not.
    EXPECT_EQ(GlobalFree(block), 0);
  }
  EXPECT_EQ(get("apple"), data);
  EXPECT_EQ(get("zebra"), data);
  // No block: a record without data.
  int16_t mode = 0;
  // A null handle pointer and a zero handle both store a record without data.
  ASSERT_EQ(engine_insert(cb_, "empty", nullptr, &mode), 0);
  ASSERT_EQ(insert("empty2", 0, 0), 0);
  // The handle starts at 99 so that the check shows find writes 0 for a record without data.
  int16_t handle = 99;
  EXPECT_EQ(engine_find(cb_, "empty", &handle), 0);
  EXPECT_EQ(handle, 0);
  // A block whose length word claims more than it holds.
  const uint16_t short_block = make_block(pattern(10, 1));
  auto* base = static_cast<uint8_t*>(GlobalLock(short_block));
  // The length word is overwritten to claim more than the 10 data bytes the block holds, so the
  // insert must refuse the block.
  base[0] = 200;
  GlobalUnlock(short_block);
  EXPECT_EQ(insert("bad", short_block, 0), kRecordBlockUnusable);
  EXPECT_EQ(GlobalFree(short_block), 0);
  // The refused insert stored nothing under that key.
  EXPECT_EQ(get("bad"), std::nullopt);
}

TEST_F(EngineEntryTest, SteppingDeliversEachRecordOnceFromBothEnds) {
  open_attached(sample_plan());
  const std::vector<std::string> keys = testing::record_keys(plan_);
  std::string key;
  Bytes data;
  ASSERT_EQ(engine_first(cb_), 0);
  std::vector<std::string> forwards;
  while (step(&engine_next, key, data) == 0) forwards.push_back(key);
  EXPECT_EQ(forwards, keys);
  // Once the end is passed, further next steps keep giving kOrdNotFound.
  EXPECT_EQ(step(&engine_next, key, data), kOrdNotFound);
  EXPECT_EQ(step(&engine_next, key, data), kOrdNotFound);

  ASSERT_EQ(engine_end(cb_), 0);
  // engine_end places the cursor after the last record, so nothing follows it.
  EXPECT_EQ(step(&engine_next, key, data), kOrdNotFound);
  ASSERT_EQ(engine_end(cb_), 0);
  std::vector<std::string> backwards;
  while (step(&engine_previous, key, data) == 0) {
    // Each key is put at the front, so the backward scan ends up in ascending order and can be
    // compared with `keys`.
    backwards.insert(backwards.begin(), key);
  }
  EXPECT_EQ(backwards, keys);

  // cherry (three fragments over two pages) both ways, then its neighbours.
  ASSERT_EQ(get("banana"), Bytes());
  // get leaves the cursor on banana, so next gives cherry, with its 700 bytes put together from
  // all three fragments.
  ASSERT_EQ(step(&engine_next, key, data), 0);
  EXPECT_EQ(key, "cherry");
  EXPECT_EQ(data.size(), 700u);
  ASSERT_EQ(step(&engine_next, key, data), 0);
  EXPECT_EQ(key, "date");
  // A previous step from date goes back over cherry's fragments and delivers it whole.
  ASSERT_EQ(step(&engine_previous, key, data), 0);
  EXPECT_EQ(key, "cherry");
  EXPECT_EQ(data.size(), 700u);
  ASSERT_EQ(step(&engine_previous, key, data), 0);
  EXPECT_EQ(key, "banana");
}

TEST_F(EngineEntryTest, CurrentRecordAndTheEnds) {
  open_attached(sample_plan());
  std::string key;
  Bytes data;
  ASSERT_EQ(engine_first(cb_), 0);
  // After engine_first the cursor lies between records, so no record is current.
  EXPECT_EQ(step(&engine_current, key, data), kOrdNotFound);  // between
  ASSERT_TRUE(get("fig").has_value());
  ASSERT_EQ(step(&engine_current, key, data), 0);
  EXPECT_EQ(key, "fig");
  EXPECT_EQ(data.size(), 450u);
  ASSERT_EQ(engine_end(cb_), 0);
  // A previous step from the end delivers the last record, pear, with its data.
  ASSERT_EQ(step(&engine_previous, key, data), 0);
  EXPECT_EQ(key, "pear");
  EXPECT_EQ(data, key_bytes("P"));
}

TEST_F(EngineEntryTest, DeleteLeavesTheCursorBeforeTheNextRecord) {
  open_attached(sample_plan());
  struct Case {
    const char* deleted;
    const char* next;
  };
  // fig is alone on its first page, which goes; pear ends the dataset.
  const Case cases[] = {{"date", "elder"}, {"fig", "grape"}, {"pear", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deleted);
    // The cases run in turn on one dataset, each delete following the earlier ones.
    ASSERT_EQ(engine_delete(cb_, c.deleted), 0);
    std::string key;
    Bytes data;
    const int rc = step(&engine_next, key, data);
    // An empty `next` means nothing follows, so the step must fail and leave the key empty.
    EXPECT_EQ(rc, *c.next != '\0' ? 0 : kOrdNotFound);
    EXPECT_EQ(key, c.next);
    // A second delete of the same key finds nothing.
    EXPECT_EQ(engine_delete(cb_, c.deleted), kOrdNotFound);
  }
  // check_closed closes the dataset and runs the structural checker over its files.
  const auto problems = check_closed();
  EXPECT_TRUE(problems.empty()) << describe(problems);
}

TEST_F(EngineEntryTest, SetFileLengthGrowsAndShortensAFile) {
  const std::string file = path("length.bin");
  write_file(file, pattern(100, 1));
  const HFILE handle = files::file_open(file.c_str(), files::kOpenExclusive);
  ASSERT_NE(handle, HFILE_ERROR);
  const auto h = static_cast<uint16_t>(handle);
  // The file grows from 100 to 4,096 bytes.
  EXPECT_EQ(set_file_length(h, 4096), 0);
  EXPECT_EQ(read_file(file).size(), 4096u);
  EXPECT_EQ(set_file_length(h, 10), 0);
  // Shortening keeps the first 10 bytes of the content unchanged.
  EXPECT_EQ(read_file(file), pattern(10, 1));
  OrdxHookFail(ORDX_OP_LWRITE, 1, 1, 39);  // retried once, fails again
  // The injected error code is returned as the result.
  EXPECT_EQ(set_file_length(h, 50), 39);
  OrdxHookReset();
  EXPECT_EQ(set_file_length(h, 0x80000000u), 31);  // beyond a seek's reach
  (void)files::file_close(h);
  // Once the handle is closed, the call gives 6.
  EXPECT_EQ(set_file_length(h, 10), 6);  // not open
}

}  // namespace
}  // namespace recmgr::engine
