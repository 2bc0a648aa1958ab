// tests/recmgr/pager/recovery_test.cc - replaying a log into a dataset's
// files before an open: whole records in order, nothing past the last whole
// one, first-key entries skipped when that file is missing, every failure
// leaving the log for the next try; the open that replays; deleting a log.
#include "recmgr/pager/recovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/files/dataset_names.h"
#include "recmgr/pager/log_format.h"
#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::pager {
namespace {

using records::testing::Bytes;
using records::testing::kPeopleLayout;
using records::testing::Person;
using records::testing::RecordsTest;

// One change a log entry makes.
struct Change {
  FileKind file;
  EntryKind kind;
  uint32_t offset;  // for a length, the length
  Bytes bytes;
};

Change bytes_at(FileKind file, uint32_t offset, Bytes bytes) {
  return {file, EntryKind::kBytes, offset, std::move(bytes)};
}
Change length_of(FileKind file, uint32_t length) {
  return {file, EntryKind::kLength, length, {}};
}

using Record = std::vector<Change>;

Bytes pattern(std::size_t n, unsigned seed) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) {
    bytes[i] = static_cast<uint8_t>((i * 13 + seed) % 251 + 1);
  }
  return bytes;
}

// The records' log, one generation, sequence numbers from 1.
Bytes log_of(const std::vector<Record>& records, uint32_t generation = 77,
             uint32_t first_sequence = 1) {
  Bytes log;
  LogRecordBuilder builder;
  uint32_t sequence = first_sequence;
  for (const Record& record : records) {
    builder.begin(generation, sequence++);
    for (const Change& c : record) {
      if (c.kind == EntryKind::kBytes) {
        builder.add_bytes(c.file, c.offset, c.bytes);
      } else {
        builder.add_length(c.file, c.offset);
      }
    }
    const auto bytes = builder.finish();
    log.insert(log.end(), bytes.begin(), bytes.end());
  }
  return log;
}

// A dataset's three files as plain bytes.
struct DatasetFiles {
  Bytes data;
  Bytes index;
  Bytes map;

  Bytes& of(FileKind file) {
    return file == FileKind::kData ? data
                                   : file == FileKind::kFirstKey ? index : map;
  }
  bool operator==(const DatasetFiles&) const = default;
};

// The sizes and first bytes, for a failure's message.
void PrintTo(const DatasetFiles& files, std::ostream* out) {
  const auto show = [&](const char* name, const Bytes& bytes) {
    *out << name << " " << bytes.size() << " bytes [";
    for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 8); ++i) {
      *out << (i == 0 ? "" : " ") << int{bytes[i]};
    }
    *out << "] ";
  };
  show("data", files.data);
  show("first-key", files.index);
  show("map", files.map);
}

// What replaying `records` makes of `files`.
DatasetFiles replayed(DatasetFiles files, const std::vector<Record>& records) {
  for (const Record& record : records) {
    for (const Change& c : record) {
      Bytes& file = files.of(c.file);
      if (c.kind == EntryKind::kLength) {
        file.resize(c.offset);
        continue;
      }
      if (file.size() < c.offset + c.bytes.size()) {
        file.resize(c.offset + c.bytes.size());
      }
      std::copy(c.bytes.begin(), c.bytes.end(),
                file.begin() + static_cast<std::ptrdiff_t>(c.offset));
    }
  }
  return files;
}

DatasetFiles first_files() {
  return {pattern(9000, 0), pattern(600, 1), pattern(300, 2)};
}

// Two records with bytes and lengths of every file: bytes across a block,
// lengths cut and grown, bytes past a file's end, an entry of no bytes.
const std::vector<Record>& two_records() {
  static const std::vector<Record> records = {
      {bytes_at(FileKind::kData, 4090, Bytes(20, 0x11)),
       bytes_at(FileKind::kData, 100, {}),
       length_of(FileKind::kFirstKey, 200),
       bytes_at(FileKind::kMap, 0, Bytes(8, 0x22))},
      {length_of(FileKind::kData, 5000), length_of(FileKind::kData, 9500),
       bytes_at(FileKind::kData, 9490, {1, 2, 3, 4, 5}),
       bytes_at(FileKind::kFirstKey, 300, Bytes(10, 0x33)),
       length_of(FileKind::kMap, 0), bytes_at(FileKind::kMap, 0, pattern(50, 7))},
  };
  return records;
}
// The writes replaying two_records() makes (the entry of no bytes makes
// none).
constexpr uint32_t kReplayWrites = 9;

class RecoveryTest : public RecordsTest {
 public:
  files::DatasetNames names(const std::string& name = "ds") const {
    files::DatasetNames n{};
    const std::string host = base(name);
    EXPECT_EQ(files::derive_dataset_names(host, n), 0);
    return n;
  }

  // Lays down the files (the first-key file only when `with_index`).
  void lay(const DatasetFiles& f, bool with_index = true) const {
    const files::DatasetNames n = names();
    write_file(n.data, f.data);
    if (with_index) write_file(n.index, f.index);
    write_file(n.map, f.map);
  }
  DatasetFiles on_disk() const {
    const files::DatasetNames n = names();
    return {read_file(n.data), read_file(n.index), read_file(n.map)};
  }
  void write_log(const Bytes& log, const std::string& name = "ds") const {
    write_file(names(name).journal, log);
  }
  Bytes log_on_disk() const { return read_file(names().journal); }
  bool log_exists() const { return exists(names().journal); }
};

TEST_F(RecoveryTest, ReplaysWholeRecordsInOrderAndRemovesTheLog) {
  lay(first_files());
  write_log(log_of(two_records()));
  const DatasetFiles expected = replayed(first_files(), two_records());
  ASSERT_EQ(recover_dataset(names()), 0);
  EXPECT_EQ(on_disk(), expected);
  EXPECT_FALSE(log_exists());

  // A log replayed a second time, as after a crash during the first
  // replay, changes nothing more.
  write_log(log_of(two_records()));
  ASSERT_EQ(recover_dataset(names()), 0);
  EXPECT_EQ(on_disk(), expected);
}

// A record torn by a crash, damaged, or left by an older generation past
// the end is dropped with everything after it.
TEST_F(RecoveryTest, DropsWhatFollowsTheLastWholeRecord) {
  const Bytes whole = log_of(two_records());
  const Bytes third =
      log_of({{bytes_at(FileKind::kData, 0, Bytes(64, 0xEE))}}, 77, 3);
  const auto cut = [&](std::size_t keep) {
    Bytes log = whole;
    log.insert(log.end(), third.begin(),
               third.begin() + static_cast<std::ptrdiff_t>(keep));
    return log;
  };
  const struct {
    const char* note;
    Bytes log;
  } cases[] = {
      {"torn in the head", cut(6)},
      {"torn in the entries", cut(40)},
      {"torn before the commit mark", cut(third.size() - 4)},
      {"one byte short", cut(third.size() - 1)},
      {"a damaged checksum",
       [&] {
         Bytes log = cut(third.size());
         log[log.size() - 6] ^= 0x10;
         return log;
       }()},
      {"an older generation's record",
       [&] {
         Bytes log = whole;
         const Bytes old =
             log_of({{bytes_at(FileKind::kData, 0, Bytes(64, 0xEE))}}, 76, 3);
         log.insert(log.end(), old.begin(), old.end());
         return log;
       }()},
      {"zeros past the end",
       [&] {
         Bytes log = whole;
         log.resize(log.size() + 100, 0);
         return log;
       }()},
  };
  const DatasetFiles expected = replayed(first_files(), two_records());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    lay(first_files());
    write_log(c.log);
    ASSERT_EQ(recover_dataset(names()), 0);
    EXPECT_EQ(on_disk(), expected);
    EXPECT_FALSE(log_exists());
  }
}

TEST_F(RecoveryTest, NoLogOrAnEmptyLogChangesNothing) {
  lay(first_files());
  EXPECT_EQ(recover_dataset(names()), 0);
  EXPECT_EQ(on_disk(), first_files());
  write_log({});
  EXPECT_EQ(recover_dataset(names()), 0);
  EXPECT_EQ(on_disk(), first_files());
  EXPECT_FALSE(log_exists()) << "an empty log goes as well";
}

// A dataset without its first-key file (the open decides what to do about
// it) has the other files' entries replayed; the file stays missing.
TEST_F(RecoveryTest, SkipsEntriesForAMissingFirstKeyFile) {
  lay(first_files(), false);
  write_log(log_of(two_records()));
  ASSERT_EQ(recover_dataset(names()), 0);
  const DatasetFiles expected = replayed(first_files(), two_records());
  EXPECT_EQ(read_file(names().data), expected.data);
  EXPECT_EQ(read_file(names().map), expected.map);
  EXPECT_FALSE(exists(names().index));
  EXPECT_FALSE(log_exists());
}

// Whatever fails (the log's open or read, a file's open, a seek, a write, a
// commit, the log's delete) gives 14 and leaves the log as it was; the next
// replay completes the files.
TEST_F(RecoveryTest, FailuresGive14AndKeepTheLogForTheNextTry) {
  struct Case {
    std::string note;
    OrdxHookOp op;
    uint32_t nth;
  };
  std::vector<Case> cases = {
      {"the log's open", ORDX_OP_LOPEN, 2},
      {"the log's read", ORDX_OP_LREAD, 1},
      {"the data file's open", ORDX_OP_LOPEN, 3},
      {"the first-key file's open", ORDX_OP_LOPEN, 4},
      {"the map file's open", ORDX_OP_LOPEN, 5},
      {"a seek in the replay", ORDX_OP_LLSEEK, 6},
      {"the first commit", ORDX_OP_COMMIT_FILE, 1},
      {"the last commit", ORDX_OP_COMMIT_FILE, 3},
      {"the log's delete", ORDX_OP_DELETE, 1},
  };
  for (uint32_t n = 1; n <= kReplayWrites; ++n) {
    cases.push_back({"write " + std::to_string(n), ORDX_OP_LWRITE, n});
  }
  const Bytes log = log_of(two_records());
  const DatasetFiles expected = replayed(first_files(), two_records());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    lay(first_files());
    write_log(log);
    OrdxHookFail(c.op, c.nth, 0, 5);
    EXPECT_EQ(recover_dataset(names()), kOrdDiskError);
    EXPECT_EQ(OrdxHookInjected(c.op), 1u);
    OrdxHookReset();
    EXPECT_EQ(log_on_disk(), log);
    ASSERT_EQ(recover_dataset(names()), 0);
    EXPECT_EQ(on_disk(), expected);
    EXPECT_FALSE(log_exists());
  }
}

TEST_F(RecoveryTest, DeleteLogRemovesALogAndIsZeroWithoutOne) {
  EXPECT_EQ(delete_log(names()), 0) << "no log";
  write_log(pattern(10, 0));
  EXPECT_EQ(delete_log(names()), 0);
  EXPECT_FALSE(log_exists());
  write_log(pattern(10, 0));
  OrdxHookFail(ORDX_OP_DELETE, 1, 0, 5);
  EXPECT_EQ(delete_log(names()), kOrdDosError);
  OrdxHookReset();
  EXPECT_TRUE(log_exists());
}

// A log that turns one dataset's files into another's: the open replays
// it and finds the other's records.
TEST_F(RecoveryTest, OpenReplaysTheLogBeforeItReadsTheDataset) {
  const int16_t source = make(10, kPeopleLayout, "source");
  Person ann("Ann", 30, "Rome");
  Person bob("Bob", 40, "Oslo");
  ASSERT_EQ(put(source, "ann", ann), ORD_OK);
  ASSERT_EQ(put(source, "bob", bob), ORD_OK);
  ASSERT_EQ(close(source), ORD_OK);
  ASSERT_EQ(create(10, kPeopleLayout), ORD_OK);

  Record record;
  for (const auto& [kind, letter] : {std::pair{FileKind::kData, 'D'},
                                     std::pair{FileKind::kFirstKey, 'F'},
                                     std::pair{FileKind::kMap, 'M'}}) {
    record.push_back(length_of(kind, 0));
    record.push_back(bytes_at(kind, 0, read_file(file(letter, "source"))));
  }
  write_log(log_of({record}));
  int16_t ds = 0;
  ASSERT_EQ(open(ds), ORD_OK);
  EXPECT_FALSE(log_exists()) << "until a call changes the dataset";
  Person got;
  ASSERT_EQ(get(ds, 0, ORD_GET_EQUAL, "bob", &got).code, ORD_OK);
  EXPECT_EQ(got.city(), "Oslo");
  EXPECT_EQ(index_of(ds, 0), (std::vector<std::string>{"ann", "bob"}));
  ASSERT_EQ(close(ds), ORD_OK);
  EXPECT_EQ(check(), "");
}

// A process killed with calls in its log and none in the files: the next
// open replays them.
TEST_F(RecoveryTest, OpenReplaysWhatAKilledProcessLeft) {
  ASSERT_EQ(create(10, kPeopleLayout), ORD_OK);
  const Bytes data_before = read_file(file('D'));
  const int status = ordx_test::run_in_child([this] {
    int16_t ds = 0;
    if (open(ds) != ORD_OK) return 1;
    Person p("Cy", 50, "Lima");
    if (put(ds, "cy", p) != ORD_OK || put(ds, "dee", p) != ORD_OK) return 2;
    return 0;  // ends without a close
  });
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(log_exists());
  EXPECT_EQ(read_file(file('D')), data_before) << "the files wait";
  int16_t ds = 0;
  ASSERT_EQ(open(ds), ORD_OK);
  EXPECT_FALSE(log_exists());
  EXPECT_EQ(index_of(ds, 0), (std::vector<std::string>{"cy", "dee"}));
  ASSERT_EQ(close(ds), ORD_OK);
  EXPECT_EQ(check(), "");
}

}  // namespace
}  // namespace recmgr::pager
