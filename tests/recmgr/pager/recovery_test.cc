// tests/recmgr/pager/recovery_test.cc - replaying a log into a dataset's
// files before an open: whole records in order, nothing past the last whole
// one, first-key entries skipped when that file is missing, every failure
// leaving the log for the next try; the open that replays; deleting a log.
#include "recmgr/pager/recovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "recmgr/codes/open_diagnostic.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/files/dataset_names.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/log_format.h"
#include "recmgr/format/log_state.h"
#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::pager {
namespace {

using records::testing::Bytes;
using records::testing::kPeopleLayout;
using records::testing::Person;
using records::testing::RecordsTest;

// One change a log entry makes.
struct Change {
  format::FileKind file;
  format::EntryKind kind;
  uint32_t offset;  // for a length, the length
  Bytes bytes;
};

Change bytes_at(format::FileKind file, uint32_t offset, Bytes bytes) {
  return {file, format::EntryKind::kBytes, offset, std::move(bytes)};
}
Change length_of(format::FileKind file, uint32_t length) {
  return {file, format::EntryKind::kLength, length, {}};
}
Change move_in(format::FileKind file, uint32_t source, uint32_t destination,
               uint32_t length) {
  Bytes body(format::kMoveBodySize);
  (void)format::store_u32(body, 0, source);
  (void)format::store_u32(body, 4, length);
  return {file, format::EntryKind::kMove, destination, std::move(body)};
}

using Record = std::vector<Change>;

Bytes pattern(std::size_t n, unsigned seed) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) {
    bytes[i] = static_cast<uint8_t>((i * 13 + seed) % 251 + 1);
  }
  return bytes;
}

// A dataset's three files as plain bytes.
struct DatasetFiles {
  Bytes data;
  Bytes index;
  Bytes map;

  Bytes& of(format::FileKind file) {
    return file == format::FileKind::kData       ? data
           : file == format::FileKind::kFirstKey ? index
                                                 : map;
  }
  bool operator==(const DatasetFiles&) const = default;
};

format::DatasetState state_of_files(const DatasetFiles& files) {
  return format::state_of(static_cast<uint32_t>(files.data.size()),
                          static_cast<uint32_t>(files.index.size()), files.map);
}

DatasetFiles first_files() {
  // A map file as long as a header, so that the counters can be read.
  return {pattern(9000, 0), pattern(600, 1), pattern(1100, 2)};
}

// The records' log, one generation, sequence numbers from
// `first_sequence`; the first record begins with the state of `base`.
Bytes log_of(const std::vector<Record>& records, uint32_t generation = 77,
             uint32_t first_sequence = 1,
             const DatasetFiles& base = first_files()) {
  Bytes log;
  format::LogRecordBuilder builder;
  uint32_t sequence = first_sequence;
  for (const Record& record : records) {
    builder.begin(generation, sequence);
    if (sequence++ == 1) {
      builder.add_state(format::EntryKind::kBaseState,
                        format::encode_state(state_of_files(base)));
    }
    for (const Change& c : record) {
      if (c.kind == format::EntryKind::kBytes) {
        builder.add_bytes(c.file, c.offset, c.bytes);
      } else if (c.kind == format::EntryKind::kMove) {
        builder.add_move(c.file, {format::load_u32(c.bytes, 0), c.offset,
                                  format::load_u32(c.bytes, 4)});
      } else {
        builder.add_length(c.file, c.offset);
      }
    }
    const auto bytes = builder.finish();
    log.insert(log.end(), bytes.begin(), bytes.end());
  }
  return log;
}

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
      if (c.kind == format::EntryKind::kLength) {
        file.resize(c.offset);
        continue;
      }
      if (c.kind == format::EntryKind::kMove) {
        const uint32_t source = format::load_u32(c.bytes, 0);
        Bytes moved(format::load_u32(c.bytes, 4), 0);
        for (std::size_t i = 0; i < moved.size() && source + i < file.size();
             ++i) {
          moved[i] = file[source + i];
        }
        if (file.size() < c.offset + moved.size()) {
          file.resize(c.offset + moved.size());
        }
        std::copy(moved.begin(), moved.end(),
                  file.begin() + static_cast<std::ptrdiff_t>(c.offset));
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

// Two records with bytes and lengths of every file: bytes across a block,
// lengths cut and grown, bytes past a file's end, an entry of no bytes.
const std::vector<Record>& two_records() {
  static const std::vector<Record> records = {
      {bytes_at(format::FileKind::kData, 4090, Bytes(20, 0x11)),
       bytes_at(format::FileKind::kData, 100, {}),
       length_of(format::FileKind::kFirstKey, 200),
       bytes_at(format::FileKind::kMap, 0, Bytes(8, 0x22))},
      {length_of(format::FileKind::kData, 5000),
       length_of(format::FileKind::kData, 9500),
       bytes_at(format::FileKind::kData, 9490, {1, 2, 3, 4, 5}),
       bytes_at(format::FileKind::kFirstKey, 300, Bytes(10, 0x33)),
       length_of(format::FileKind::kMap, 1080),
       bytes_at(format::FileKind::kMap, 1000, pattern(90, 7))},
  };
  return records;
}
// `log` with the mark of the state `target` after its `records` records,
// as a checkpoint or a replay leaves it before it writes the files.
Bytes with_target(Bytes log, std::size_t records, const DatasetFiles& target,
                  uint32_t generation = 77) {
  format::LogRecordBuilder builder;
  builder.begin(generation, static_cast<uint32_t>(records + 1));
  builder.add_state(format::EntryKind::kTargetState,
                    format::encode_state(state_of_files(target)));
  const auto bytes = builder.finish();
  log.insert(log.end(), bytes.begin(), bytes.end());
  return log;
}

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
  // replay (which marked its target first), changes nothing more.
  write_log(with_target(log_of(two_records()), 2, expected));
  ASSERT_EQ(recover_dataset(names()), 0);
  EXPECT_EQ(on_disk(), expected);
}

// A record torn by a crash, damaged, or left by an older generation past
// the end is dropped with everything after it.
TEST_F(RecoveryTest, DropsWhatFollowsTheLastWholeRecord) {
  const Bytes whole = log_of(two_records());
  const Bytes third =
      log_of({{bytes_at(format::FileKind::kData, 0, Bytes(64, 0xEE))}}, 77, 3);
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
         const Bytes old = log_of(
             {{bytes_at(format::FileKind::kData, 0, Bytes(64, 0xEE))}}, 76, 3);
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

// Whatever call fails (the log's open, read or mark, a file's open, a
// seek, a write of the replay, a commit, the log's delete) gives 14 and
// keeps the log, marked with its target once the replay may have begun to
// write; the next replay completes the files from wherever the first one
// stopped.
TEST_F(RecoveryTest, FailuresGive14AndKeepTheLogForTheNextTry) {
  const Bytes log = log_of(two_records());
  const DatasetFiles expected = replayed(first_files(), two_records());
  const Bytes marked = with_target(log, 2, expected);
  for (const OrdxHookOp op :
       {ORDX_OP_LOPEN, ORDX_OP_LREAD, ORDX_OP_LLSEEK, ORDX_OP_LWRITE,
        ORDX_OP_COMMIT_FILE, ORDX_OP_COMMIT_DIRECTORY, ORDX_OP_DELETE}) {
    for (uint32_t n = 1;; ++n) {
      SCOPED_TRACE("op " + std::to_string(op) + " call " + std::to_string(n));
      lay(first_files());
      write_log(log);
      OrdxHookFail(op, n, 0, 5);
      const int rc = recover_dataset(names());
      const bool injected = OrdxHookInjected(op) == 1;
      OrdxHookReset();
      if (!injected) {
        EXPECT_EQ(rc, 0);
        break;
      }
      if (rc == 0) {  // a failure the recovery needs not mind (a probe's)
        EXPECT_EQ(on_disk(), expected);
        EXPECT_FALSE(log_exists());
        continue;
      }
      EXPECT_EQ(rc, kOrdDiskError);
      if (log_exists()) {
        const Bytes left = log_on_disk();
        EXPECT_TRUE(left == log || left == marked);
      } else {
        EXPECT_EQ(op, ORDX_OP_COMMIT_DIRECTORY) << "only once it is deleted";
      }
      ASSERT_EQ(recover_dataset(names()), 0);
      EXPECT_EQ(on_disk(), expected);
      EXPECT_FALSE(log_exists());
    }
  }
}

// A log is replayed only onto the files it starts from, or onto files on
// the way to its mark; any other is refused with 8, and neither the files
// nor the log change.
TEST_F(RecoveryTest, RefusesALogThatDoesNotBelongToTheFiles) {
  const DatasetFiles expected = replayed(first_files(), two_records());
  DatasetFiles longer = first_files();
  longer.data.push_back(0);
  DatasetFiles other_map = first_files();
  other_map.map[500] ^= 1;
  // The files one call past the log's mark: their header counts one more
  // modification.
  DatasetFiles beyond = expected;
  (void)format::store_u32(
      beyond.map, format::kModificationCountOffset,
      format::load_u32(expected.map, format::kModificationCountOffset) + 1);
  Bytes no_base;
  {
    format::LogRecordBuilder builder;
    builder.begin(77, 1);
    builder.add_bytes(format::FileKind::kData, 0, Bytes(4, 9));
    const auto bytes = builder.finish();
    no_base.assign(bytes.begin(), bytes.end());
  }
  const struct {
    const char* note;
    DatasetFiles files;
    Bytes log;
  } cases[] = {
      {"a data file of another length", longer, log_of(two_records())},
      {"a map file of other bytes", other_map, log_of(two_records())},
      {"a record without the state it starts from", first_files(), no_base},
      {"files past the log's mark", beyond,
       with_target(log_of(two_records()), 2, expected)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    lay(c.files);
    write_log(c.log);
    EXPECT_EQ(recover_dataset(names()), kOrdBadFile);
    EXPECT_EQ(on_disk(), c.files);
    EXPECT_EQ(log_on_disk(), c.log);
  }
}

// Files part-way through the log's own replay or checkpoint: every block
// of the map either as it was or as the mark has it (a torn write), the
// data file cut, grown or half written.
TEST_F(RecoveryTest, ReplaysOntoFilesPartWayToTheMark) {
  const DatasetFiles expected = replayed(first_files(), two_records());
  const Bytes marked = with_target(log_of(two_records()), 2, expected);
  DatasetFiles half_data = first_files();
  half_data.data = expected.data;
  DatasetFiles torn_map = half_data;
  const Bytes first_map = first_files().map;
  torn_map.map.assign(expected.map.begin(), expected.map.begin() + 512);
  torn_map.map.insert(torn_map.map.end(), first_map.begin() + 512,
                      first_map.end());
  DatasetFiles grown = first_files();
  grown.data.resize(20000, 0x77);
  for (const auto& [note, files] :
       {std::pair{"data written, map not", half_data},
        std::pair{"the map's first sector written", torn_map},
        std::pair{"the data file grown with other bytes", grown},
        std::pair{"everything written", expected}}) {
    SCOPED_TRACE(note);
    lay(files);
    write_log(marked);
    ASSERT_EQ(recover_dataset(names()), 0);
    EXPECT_EQ(on_disk(), expected);
    EXPECT_FALSE(log_exists());
  }
}

// Records that move bytes, as inserts and deletes shift pages and the map:
// the moves apply in order, each over what the entries before it left.
const std::vector<Record>& moving_records() {
  static const std::vector<Record> records = {
      {move_in(format::FileKind::kData, 100, 160, 5000),
       bytes_at(format::FileKind::kData, 100, Bytes(60, 0x44)),
       move_in(format::FileKind::kMap, 1070, 1074, 26)},
      {move_in(format::FileKind::kData, 4000, 3900, 4000),
       bytes_at(format::FileKind::kData, 7900, Bytes(100, 0)),
       move_in(format::FileKind::kData, 8990, 8995, 10)},
  };
  return records;
}

// A replay of moves can be cut at any write and taken up again: before it
// writes the files it logs whole every block the moves wrote into, so the
// next replay, over files part-way through, puts them right whatever the
// moves then copy.
TEST_F(RecoveryTest, MovesReplayAndAReplayCutAtAnyWriteIsTakenUpAgain) {
  const DatasetFiles expected = replayed(first_files(), moving_records());
  ASSERT_NE(expected, first_files());
  bool cut = true;
  for (uint32_t nth = 1; cut; ++nth) {
    SCOPED_TRACE("writes fail from the " + std::to_string(nth) + "th");
    lay(first_files());
    write_log(log_of(moving_records()));
    OrdxHookFail(ORDX_OP_LWRITE, nth, 1, 29);
    const int first = recover_dataset(names());
    cut = OrdxHookInjected(ORDX_OP_LWRITE) > 0;
    OrdxHookReset();
    if (cut) {
      EXPECT_NE(first, 0);
      ASSERT_EQ(recover_dataset(names()), 0);
    } else {
      EXPECT_EQ(first, 0);
    }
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
  for (const auto& [kind, letter] :
       {std::pair{format::FileKind::kData, 'D'},
        std::pair{format::FileKind::kFirstKey, 'F'},
        std::pair{format::FileKind::kMap, 'M'}}) {
    record.push_back(length_of(kind, 0));
    record.push_back(bytes_at(kind, 0, read_file(file(letter, "source"))));
  }
  const DatasetFiles before{read_file(file('D')), read_file(file('F')),
                            read_file(file('M'))};
  write_log(log_of({record}, 77, 1, before));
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

// The open refuses a log that does not belong to the files, with 8 and the
// diagnostic of what the headers tell, and changes no file: an older copy
// of the files restored under a newer crash's log, the log put back beside
// files that went on past it, another dataset's log.
TEST_F(RecoveryTest, OpenRefusesALogOfOtherFilesAndChangesNothing) {
  const auto crash_with = [this](const std::string& name,
                                 const std::string& key) {
    return ordx_test::run_in_child([&] {
      int16_t ds = 0;
      if (open(ds, name) != ORD_OK) return 1;
      Person p(key, 50, "Lima");
      return put(ds, key, p) == ORD_OK ? 0 : 2;  // ends without a close
    });
  };
  const auto files_of = [this](const std::string& name) {
    return DatasetFiles{read_file(file('D', name)), read_file(file('F', name)),
                        read_file(file('M', name))};
  };
  const auto lay_files = [this](const DatasetFiles& f) {
    write_file(file('D'), f.data);
    write_file(file('F'), f.index);
    write_file(file('M'), f.map);
  };
  const int16_t first = make(10, kPeopleLayout);
  Person ann("Ann", 30, "Rome");
  ASSERT_EQ(put(first, "ann", ann), ORD_OK);
  ASSERT_EQ(close(first), ORD_OK);
  const DatasetFiles older = files_of("ds");
  int16_t second = 0;
  ASSERT_EQ(open(second), ORD_OK);
  ASSERT_EQ(put(second, "bob", ann), ORD_OK);
  ASSERT_EQ(close(second), ORD_OK);
  const DatasetFiles current = files_of("ds");
  ASSERT_EQ(crash_with("ds", "cy"), 0);
  const Bytes log = log_on_disk();

  const auto refused = [&](const DatasetFiles& files, const Bytes& with_log,
                           int diagnostic) {
    lay_files(files);
    write_log(with_log);
    (void)codes::take_open_diagnostic();
    int16_t ds = 0;
    EXPECT_EQ(open(ds), ORD_BAD_FILE);
    EXPECT_EQ(codes::take_open_diagnostic(), diagnostic);
    EXPECT_EQ(files_of("ds"), files);
    EXPECT_EQ(log_on_disk(), with_log);
  };
  {
    SCOPED_TRACE("an older copy of the files under the log");
    refused(older, log, ORD_DIAG_LOG_NEWER);
  }
  lay_files(current);
  write_log(log);
  int16_t third = 0;
  ASSERT_EQ(open(third), ORD_OK);
  EXPECT_EQ(index_of(third, 0), (std::vector<std::string>{"ann", "bob", "cy"}));
  ASSERT_EQ(close(third), ORD_OK);
  {
    SCOPED_TRACE("the log put back beside files that went on");
    refused(files_of("ds"), log, ORD_DIAG_LOG_OLDER);
  }
  ASSERT_EQ(create(20, kPeopleLayout, "other"), ORD_OK);
  ASSERT_EQ(crash_with("other", "dee"), 0);
  {
    SCOPED_TRACE("another dataset's log");
    std::filesystem::remove(names().journal);
    refused(files_of("ds"), read_file(names("other").journal),
            ORD_DIAG_LOG_OTHER_DATASET);
  }
}

}  // namespace
}  // namespace recmgr::pager
