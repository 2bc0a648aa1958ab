// tests/recmgr/pager/pager_test.cc - the pager of an open dataset through
// the exports: one log record per changing call and nothing in the files
// before a checkpoint, the checkpoint that writes them and empties the log,
// a log write that fails undoing its call, and the bounds on the log and
// on the committed blocks that checkpoint inside a call.
#include "recmgr/pager/pager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/log_format.h"
#include "recmgr/pager/file_image.h"
#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::pager {
namespace {

using recmgr::testing::HostText;
using records::testing::Bytes;
using records::testing::GetResult;
using records::testing::kPeopleLayout;
using records::testing::Person;
using records::testing::RecordsTest;
using records::testing::RecordVar;

constexpr std::size_t kGenerationAt = 4;

class PagerTest : public RecordsTest {
 public:
  // The whole records in the log of dataset "ds" (none when it has no log);
  // a log holds nothing but whole records.
  std::size_t log_records() const {
    const Bytes log = read_file(file('J'));
    const format::LogReadResult read =
        format::read_log(log, [](const format::LogEntry&) { return true; });
    EXPECT_EQ(read.validBytes, log.size()) << "a log of whole records only";
    return read.records;
  }
  int64_t log_size() const { return file_size(file('J')); }
  uint32_t log_generation() const {
    return format::load_u32(read_file(file('J')), kGenerationAt);
  }

  static bool found(int16_t ds, const std::string& key) {
    return get(ds, 0, ORD_GET_EQUAL | ORD_KEY_ONLY, key).code == ORD_OK;
  }

  // The data file's length as the pager of `ds` sees it.
  static uint32_t data_length(int16_t ds) {
    int64_t length = -1;
    (void)with_block(ds, [&](files::ControlBlock& cb) {
      length = pager::length(cb, format::FileKind::kData);
    });
    EXPECT_GE(length, 0);
    return static_cast<uint32_t>(length);
  }

  // One call on `ds` that writes a byte into each of `count` blocks of the
  // data file from block `first` on. Returns the call's code.
  static int write_blocks(int16_t ds, uint32_t first, uint32_t count) {
    return with_block(ds, [&](files::ControlBlock& cb) {
      const uint8_t byte = 0x5A;
      for (uint32_t b = first; b < first + count; ++b) {
        ASSERT_TRUE(pager::write(cb, format::FileKind::kData,
                                 b * FileImage::kBlockSize, {&byte, 1}));
      }
    });
  }
};

// Each call that changes the dataset appends one record, in one write;
// calls that change nothing append none; the files wait for the
// checkpoint.
TEST_F(PagerTest, EachChangingCallAppendsOneRecordAndTheFilesWait) {
  const int16_t ds = make(10, kPeopleLayout);
  ASSERT_EQ(flush(ds), ORD_OK);
  const Bytes files_at_flush = disk_image();
  Person p("Ann", 30, "Rome");
  const struct {
    const char* note;
    std::function<int()> call;
    int code;
    std::size_t records;  // appended by the call
  } calls[] = {
      {"put adds", [&] { return put(ds, "a", p); }, ORD_OK, 1},
      {"put adds another", [&] { return put(ds, "b", p); }, ORD_OK, 1},
      {"put replaces", [&] { return put(ds, "a", p); }, ORD_OK, 1},
      {"get", [&] { return get(ds, 0, ORD_GET_EQUAL, "a", &p).code; }, ORD_OK,
       0},
      {"refused add", [&] { return put(ds, "a", p, ORD_PUT_ADD); },
       ORD_UPDATE_VIOLATION, 0},
      {"delete", [&] { return del(ds, "b"); }, ORD_OK, 1},
      {"delete of no record", [&] { return del(ds, "b"); }, ORD_NOT_FOUND, 0},
  };
  std::size_t expected = log_records();
  for (const auto& c : calls) {
    SCOPED_TRACE(c.note);
    OrdxHookReset();
    EXPECT_EQ(c.call(), c.code);
    expected += c.records;
    EXPECT_EQ(log_records(), expected);
    EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), c.records);
    EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_FILE), 0u);
    EXPECT_EQ(disk_image(), files_at_flush);
  }
}

// The checkpoint puts the calls into the files (a cold cache reads them
// back from there) and empties the log; the next record starts a new
// generation at sequence 1.
TEST_F(PagerTest, CheckpointWritesTheFilesAndEmptiesTheLog) {
  const int16_t ds = make(10, kPeopleLayout);
  Person p("Ann", 30, "Rome");
  ASSERT_EQ(put(ds, "a", p), ORD_OK);
  ASSERT_EQ(put(ds, "b", p), ORD_OK);
  ASSERT_GE(log_records(), 2u);
  const uint32_t generation = log_generation();
  const Bytes before = disk_image();
  EXPECT_EQ(flush(ds), ORD_OK);
  EXPECT_EQ(log_size(), 0);
  EXPECT_NE(disk_image(), before);
  cold_cache(ds);
  EXPECT_TRUE(found(ds, "a"));
  EXPECT_TRUE(found(ds, "b"));
  ASSERT_EQ(put(ds, "c", p), ORD_OK);
  EXPECT_EQ(log_records(), 1u);
  EXPECT_NE(log_generation(), generation);
  ASSERT_EQ(close(ds), ORD_OK);
  EXPECT_FALSE(exists(file('J')));
  EXPECT_EQ(check(), "");
}

// A log record that cannot be written fails its call with a disk error
// and none of the call's changes stays: not in the log, not in memory.
TEST_F(PagerTest, FailedLogWriteUndoesTheWholeCall) {
  const int16_t ds = make(10, kPeopleLayout);
  Person p("Ann", 30, "Rome");
  ASSERT_EQ(put(ds, "a", p), ORD_OK);
  const Bytes log = read_file(file('J'));
  OrdxHookFail(ORDX_OP_LWRITE, 1, 0, 5);
  EXPECT_EQ(put(ds, "b", p), ORD_DISK_ERROR);
  OrdxHookReset();
  EXPECT_EQ(read_file(file('J')), log);
  EXPECT_FALSE(found(ds, "b"));
  EXPECT_TRUE(found(ds, "a"));
  ASSERT_EQ(put(ds, "b", p), ORD_OK);
  EXPECT_TRUE(found(ds, "b"));
  ASSERT_EQ(close(ds), ORD_OK);
  EXPECT_EQ(check(), "");
}

// Replacing one large record again and again grows the log and not the
// committed blocks; the put that takes the log past its bound checkpoints
// (commits the files, empties the log) without a flush.
TEST_F(PagerTest, LogPastItsBoundCheckpointsInsideAPut) {
  const int16_t ds = make(10, "$");
  RecordVar record(4, {0});
  std::string last;
  int64_t before = 0;
  int64_t largest_growth = 0;
  bool checkpointed = false;
  OrdxHookReset();
  for (int i = 0; i < 1000 && !checkpointed; ++i) {
    last = std::string(60000, static_cast<char>('a' + i % 26));
    record.set_string(0, last);
    ASSERT_EQ(put(ds, "big", record), ORD_OK) << "put " << i;
    const int64_t after = log_size();
    checkpointed = OrdxHookCalls(ORDX_OP_COMMIT_FILE) != 0;
    if (!checkpointed) {
      ASSERT_LE(after, static_cast<int64_t>(kLogSizeLimit))
          << "put " << i << " passed the bound without a checkpoint";
      largest_growth = std::max(largest_growth, after - before);
      before = after;
    } else {
      EXPECT_EQ(after, 0) << "the checkpoint empties the log";
    }
  }
  ASSERT_TRUE(checkpointed);
  EXPECT_GT(before + largest_growth, static_cast<int64_t>(kLogSizeLimit))
      << "the checkpoint came when the log reached its bound";
  cold_cache(ds);
  RecordVar got(4, {0});
  ASSERT_EQ(get(ds, 0, ORD_GET_EQUAL, "big", &got).code, ORD_OK);
  EXPECT_EQ(got.string_at(0), last);
  ASSERT_EQ(close(ds), ORD_OK);
  EXPECT_EQ(check(), "");
}

// A call that leaves kDirtyBlockLimit committed blocks unwritten leaves
// them; the call that adds one more checkpoints. Both calls write past the
// data file's end; a last call cuts it back.
TEST_F(PagerTest, CommittedBlocksPastTheirBoundCheckpointInsideACall) {
  const int16_t ds = make(10, kPeopleLayout);
  Person p("Ann", 30, "Rome");
  ASSERT_EQ(put(ds, "a", p), ORD_OK);
  ASSERT_EQ(flush(ds), ORD_OK);
  const uint32_t length = data_length(ds);
  const uint32_t first = length / FileImage::kBlockSize + 1;
  OrdxHookReset();
  ASSERT_EQ(write_blocks(ds, first, kDirtyBlockLimit), ORD_OK);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_FILE), 0u) << "at the bound";
  EXPECT_EQ(log_records(), 1u);
  ASSERT_EQ(write_blocks(ds, first + kDirtyBlockLimit, 1), ORD_OK);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_COMMIT_FILE), 3u)
      << "the log, the data, the log's cut";
  EXPECT_EQ(log_size(), 0);
  const uint64_t last_block = first + kDirtyBlockLimit;
  EXPECT_EQ(file_size(file('D')),
            static_cast<int64_t>(last_block * FileImage::kBlockSize + 1));
  ASSERT_EQ(with_block(ds,
                       [&](files::ControlBlock& cb) {
                         ASSERT_TRUE(pager::set_length(
                             cb, format::FileKind::kData, length));
                       }),
            ORD_OK);
  ASSERT_EQ(close(ds), ORD_OK);
  EXPECT_EQ(file_size(file('D')), int64_t{length});
  EXPECT_EQ(check(), "");
}

// A put logs about its own bytes at every page size: the rest of the page
// it shifts, and the map entries a split shifts, go to the log as moves.
// Records of 100 bytes in random order, so puts land all over the pages
// and split them (a split still logs the new page whole). Logging every
// shifted byte took 960 bytes a put at 2048-byte pages, 2,900 at 8192 and
// 10,800 at 32768; at 1024 a shift is never much, and bytes cost as little.
TEST_F(PagerTest, PutsLogAboutTheirOwnBytesAtEveryPageSize) {
  constexpr int kRecords = 3000;
  std::vector<int> order(kRecords);
  for (int i = 0; i < kRecords; ++i) order[i] = (i * 7919) % kRecords;
  for (const int32_t page_size : {1024, 2048, 8192, 32768}) {
    SCOPED_TRACE(page_size);
    const std::string name = "p" + std::to_string(page_size);
    const HostText path(base(name));
    const HostText layout("$");
    const int16_t key_length = 12;
    ASSERT_EQ(ODXCREATEEX(path.get(), &key_length, layout.get(), &page_size),
              ORD_OK);
    int16_t ds = 0;
    ASSERT_EQ(open(ds, name), ORD_OK);
    RecordVar v(4, {0});
    uint64_t logged = 0;
    int counted = 0;
    for (const int n : order) {
      const int64_t before = file_size(file('J', name));
      char key[16];
      std::snprintf(key, sizeof key, "key-%06d", n);
      // Bytes that differ from record to record, as real data does: the
      // log could not pass over shifted bytes that happen to agree.
      std::string value(100, ' ');
      for (std::size_t i = 0; i < value.size(); ++i) {
        value[i] = static_cast<char>('!' + (n * 31 + i * 7) % 90);
      }
      v.set_string(0, value);
      ASSERT_EQ(put(ds, key, v), ORD_OK);
      const int64_t after = file_size(file('J', name));
      if (before > 0 && after > before) {  // no checkpoint in between
        logged += static_cast<uint64_t>(after - before);
        ++counted;
      }
    }
    ASSERT_GT(counted, kRecords / 2);
    const uint64_t per_put = logged / static_cast<uint64_t>(counted);
    EXPECT_LT(per_put, 700u);
    ASSERT_EQ(close(ds), ORD_OK);
    EXPECT_EQ(check(name), "");
  }
}

}  // namespace
}  // namespace recmgr::pager
