// tests/recmgr/format/log_format_test.cc - the CRC-32C checksum, and the log
// records: what the builder writes the reader hands back, and every record
// that does not count (torn, damaged, out of its generation or sequence,
// malformed, refused by the caller) ends the reading.
#include "recmgr/format/log_format.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recmgr/format/checksum.h"

namespace recmgr::format {
namespace {

using Bytes = std::vector<uint8_t>;

// An entry as the reader handed it over, its bytes copied out of the log.
struct SeenEntry {
  FileKind file;
  EntryKind kind;
  uint32_t offset;
  Bytes bytes;
  bool operator==(const SeenEntry&) const = default;
};

using Entries = std::vector<SeenEntry>;

SeenEntry bytes_entry(FileKind file, uint32_t offset, Bytes bytes) {
  return {file, EntryKind::kBytes, offset, std::move(bytes)};
}

SeenEntry length_entry(FileKind file, uint32_t length) {
  return {file, EntryKind::kLength, length, {}};
}

Bytes text_bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// One record as the builder makes it.
Bytes build_record(uint32_t generation, uint32_t sequence,
                   const Entries& entries) {
  LogRecordBuilder builder;
  builder.begin(generation, sequence);
  for (const SeenEntry& e : entries) {
    if (e.kind == EntryKind::kBytes) {
      builder.add_bytes(e.file, e.offset, e.bytes);
    } else {
      builder.add_length(e.file, e.offset);
    }
  }
  const auto record = builder.finish();
  return Bytes(record.begin(), record.end());
}

void append(Bytes& to, const Bytes& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

void append_u32(Bytes& to, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    to.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// What reading a log gave: the result and every entry handed over.
struct Read {
  LogReadResult result;
  Entries entries;
};

Read read_all(const Bytes& log) {
  Read read;
  read.result = read_log(log, [&](const LogEntry& e) {
    read.entries.push_back(
        {e.file, e.kind, e.offset, Bytes(e.bytes.begin(), e.bytes.end())});
    return true;
  });
  return read;
}

// The entries of the three records of the log most tests read: bytes and
// length entries of every file, one record with a single entry.
const std::vector<Entries>& three_records() {
  static const std::vector<Entries> records = {
      {bytes_entry(FileKind::kData, 4090, text_bytes("across a block")),
       length_entry(FileKind::kFirstKey, 200),
       bytes_entry(FileKind::kMap, 0, text_bytes("header"))},
      {length_entry(FileKind::kData, 8192)},
      {length_entry(FileKind::kMap, 10), length_entry(FileKind::kMap, 300),
       bytes_entry(FileKind::kFirstKey, 70000, Bytes(300, 0xA5)),
       bytes_entry(FileKind::kData, 1, {0})},
  };
  return records;
}

constexpr uint32_t kGeneration = 0x0BADCAFE;

// The log of three_records(), and where each record starts in it (with
// the log's length last).
struct Log {
  Bytes bytes;
  std::vector<std::size_t> starts;
};

Log three_record_log() {
  Log log;
  uint32_t sequence = 1;
  for (const Entries& entries : three_records()) {
    log.starts.push_back(log.bytes.size());
    append(log.bytes, build_record(kGeneration, sequence++, entries));
  }
  log.starts.push_back(log.bytes.size());
  return log;
}

// The entries of the first `count` records of three_records(), in order.
Entries entries_of_first(std::size_t count) {
  Entries all;
  for (std::size_t i = 0; i < count; ++i) {
    const Entries& e = three_records()[i];
    all.insert(all.end(), e.begin(), e.end());
  }
  return all;
}

// A record laid down byte by byte around `body`, with a checksum that
// holds, so that only what the body says can make it not count.
Bytes hand_record(uint32_t generation, uint32_t sequence, const Bytes& body) {
  Bytes record;
  append_u32(record, kLogMagic);
  append_u32(record, generation);
  append_u32(record, sequence);
  append_u32(record, static_cast<uint32_t>(body.size()));
  append(record, body);
  append_u32(record, crc32c(record));
  append_u32(record, kCommitMark);
  return record;
}

// An entry's head laid down byte by byte.
Bytes entry_head(uint8_t file, uint8_t kind, uint32_t offset, uint32_t count) {
  Bytes head = {file, kind, 0, 0};
  append_u32(head, offset);
  append_u32(head, count);
  return head;
}

// The checksum computed one bit at a time, the way the polynomial defines
// it, to hold the table-driven one against.
uint32_t crc32c_bit_by_bit(const Bytes& bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (const uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0x82F63B78 : 0);
    }
  }
  return ~crc;
}

TEST(Crc32c, GivesTheCheckValueWholeOrInPieces) {
  const Bytes check = text_bytes("123456789");
  EXPECT_EQ(crc32c(check), 0xE3069283u);
  for (std::size_t cut = 0; cut <= check.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::span<const uint8_t> all(check);
    EXPECT_EQ(crc32c(all.subspan(cut), crc32c(all.first(cut))), 0xE3069283u);
  }
  EXPECT_EQ(crc32c({}), 0u);
}

// The eight-byte steps and the byte-by-byte tail agree with the definition
// for every length around the step and every alignment of the start.
TEST(Crc32c, MatchesTheBitwiseDefinitionAtEveryLengthAndAlignment) {
  Bytes data(80);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<uint8_t>(i * 131 + 17);
  }
  for (std::size_t start = 0; start < 8; ++start) {
    for (std::size_t length = 0; start + length <= data.size(); ++length) {
      const Bytes piece(
          data.begin() + static_cast<std::ptrdiff_t>(start),
          data.begin() + static_cast<std::ptrdiff_t>(start + length));
      ASSERT_EQ(crc32c(piece), crc32c_bit_by_bit(piece))
          << "start " << start << ", length " << length;
    }
  }
}

TEST(LogFormat, RecordsReadBackWithTheirEntriesInOrder) {
  const Log log = three_record_log();
  const Read read = read_all(log.bytes);
  EXPECT_EQ(read.result.records, 3u);
  EXPECT_EQ(read.result.validBytes, log.bytes.size());
  EXPECT_EQ(read.entries, entries_of_first(3));
}

TEST(LogFormat, RecordLaysOutItsHeadEntriesAndTail) {
  const Bytes record =
      build_record(7, 1,
                   {bytes_entry(FileKind::kMap, 0x01020304, text_bytes("ab")),
                    length_entry(FileKind::kFirstKey, 99)});
  Bytes body = entry_head(2, 0, 0x01020304, 2);
  append(body, text_bytes("ab"));
  append(body, entry_head(1, 1, 99, 0));
  EXPECT_EQ(record, hand_record(7, 1, body));
}

TEST(LogFormat, EmptyLogAndBuilderStates) {
  const Read read = read_all({});
  EXPECT_EQ(read.result.records, 0u);
  EXPECT_EQ(read.result.validBytes, 0u);
  LogRecordBuilder builder;
  builder.begin(1, 1);
  EXPECT_TRUE(builder.empty());
  builder.add_length(FileKind::kData, 0);
  EXPECT_FALSE(builder.empty());
  const auto finished = builder.finish();
  EXPECT_FALSE(builder.empty()) << "finish adds no entry and removes none";
  EXPECT_EQ(Bytes(finished.begin(), finished.end()),
            Bytes(builder.bytes().begin(), builder.bytes().end()));
  builder.begin(2, 1);
  EXPECT_TRUE(builder.empty()) << "begin starts a new record";
  (void)builder.finish();
  EXPECT_TRUE(builder.empty());
  EXPECT_EQ(read_all(Bytes(builder.bytes().begin(), builder.bytes().end()))
                .result.validBytes,
            kRecordHeadSize + kRecordTailSize)
      << "a record of no entries is whole all the same";
}

// A write cut short anywhere inside the last record leaves the records
// before it, and the valid length ends where they do.
TEST(LogFormat, TornLastRecordIsDropped) {
  const Log log = three_record_log();
  const std::size_t last = log.starts[2];
  for (std::size_t cut = last; cut < log.bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const Bytes torn(log.bytes.begin(),
                     log.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    const Read read = read_all(torn);
    ASSERT_EQ(read.result.records, 2u);
    EXPECT_EQ(read.result.validBytes, last);
    EXPECT_EQ(read.entries, entries_of_first(2));
  }
}

// One flipped bit anywhere in the middle record (head, entries, checksum,
// commit mark) ends the reading there; the record after it is not read.
TEST(LogFormat, DamagedRecordEndsTheReading) {
  const Log log = three_record_log();
  for (std::size_t at = log.starts[1]; at < log.starts[2]; ++at) {
    for (const uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}}) {
      SCOPED_TRACE("byte " + std::to_string(at - log.starts[1]) +
                   " of the record, bits " + std::to_string(flip));
      Bytes damaged = log.bytes;
      damaged[at] ^= flip;
      const Read read = read_all(damaged);
      ASSERT_EQ(read.result.records, 1u);
      EXPECT_EQ(read.result.validBytes, log.starts[1]);
      EXPECT_EQ(read.entries, entries_of_first(1));
    }
  }
}

// Records are whole by themselves but out of place: what an older
// generation left past the end, a sequence that skips or repeats.
TEST(LogFormat, RecordsOutOfGenerationOrSequenceEndTheReading) {
  const Entries one = {length_entry(FileKind::kData, 4096)};
  const struct {
    const char* note;
    std::vector<std::pair<uint32_t, uint32_t>> records;  // generation, sequence
    std::size_t whole;
  } cases[] = {
      {"any generation may start", {{5, 1}, {5, 2}, {5, 3}}, 3},
      {"another generation", {{5, 1}, {6, 2}, {5, 3}}, 1},
      {"an older generation's record", {{5, 1}, {5, 2}, {4, 3}}, 2},
      {"sequence skips", {{5, 1}, {5, 3}}, 1},
      {"sequence repeats", {{5, 1}, {5, 1}}, 1},
      {"sequence goes back", {{5, 1}, {5, 2}, {5, 2}}, 2},
      {"first record not 1", {{5, 2}, {5, 3}}, 0},
      {"first record 0", {{5, 0}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    Bytes log;
    std::vector<std::size_t> ends;
    for (const auto& [generation, sequence] : c.records) {
      append(log, build_record(generation, sequence, one));
      ends.push_back(log.size());
    }
    const Read read = read_all(log);
    EXPECT_EQ(read.result.records, c.whole);
    EXPECT_EQ(read.result.validBytes, c.whole == 0 ? 0 : ends[c.whole - 1]);
    EXPECT_EQ(read.entries.size(), c.whole);
  }
}

// A body whose checksum holds but whose entries cannot be right ends the
// reading before any of its entries is handed over.
TEST(LogFormat, MalformedEntriesEndTheReadingUnderAValidChecksum) {
  const Bytes good_entry = [] {
    Bytes e = entry_head(0, 0, 10, 3);
    append(e, {1, 2, 3});
    return e;
  }();
  const auto body_of = [&](const Bytes& bad) {
    Bytes body = good_entry;  // handed over only if the whole body is sound
    append(body, bad);
    return body;
  };
  const auto with_bytes = [](Bytes head, std::size_t n) {
    head.resize(head.size() + n, 0x33);
    return head;
  };
  const struct {
    const char* note;
    Bytes body;
    bool counts;
  } cases[] = {
      {"sound: bytes of the map",
       body_of(with_bytes(entry_head(2, 0, 0, 2), 2)), true},
      {"sound: a length", body_of(entry_head(1, 1, 77, 0)), true},
      {"sound: bytes with no count", body_of(entry_head(0, 0, 5, 0)), true},
      {"unknown file 3", body_of(with_bytes(entry_head(3, 0, 0, 2), 2)), false},
      {"unknown file 255", body_of(entry_head(255, 1, 0, 0)), false},
      {"unknown kind 4", body_of(entry_head(0, 4, 0, 0)), false},
      {"a length with a count", body_of(with_bytes(entry_head(0, 1, 8, 4), 4)),
       false},
      {"a count past the body", body_of(with_bytes(entry_head(0, 0, 0, 5), 4)),
       false},
      {"a count far past the body",
       body_of(with_bytes(entry_head(0, 0, 0, 0xFFFFFFFF), 4)), false},
      {"an entry head cut short", body_of(Bytes{0, 0, 0, 0, 1, 0, 0}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    Bytes log = build_record(9, 1, {length_entry(FileKind::kMap, 1)});
    const std::size_t first_end = log.size();
    append(log, hand_record(9, 2, c.body));
    const Read read = read_all(log);
    EXPECT_EQ(read.result.records, c.counts ? 2u : 1u);
    EXPECT_EQ(read.result.validBytes, c.counts ? log.size() : first_end);
    EXPECT_EQ(read.entries.size(), c.counts ? 3u : 1u)
        << "no entry of a malformed record is handed over";
  }
}

// The caller's refusal ends the reading at once: the record it was in
// does not count, and no later entry is handed over.
TEST(LogFormat, RefusedEntryEndsTheReadingAndItsRecordDoesNotCount) {
  const Log log = three_record_log();
  const std::size_t total = entries_of_first(3).size();
  for (std::size_t refused = 0; refused < total; ++refused) {
    SCOPED_TRACE("refused entry " + std::to_string(refused));
    std::size_t handed = 0;
    const LogReadResult result = read_log(
        log.bytes, [&](const LogEntry&) { return handed++ != refused; });
    std::size_t whole = 0;  // records wholly before the refused entry
    while (entries_of_first(whole + 1).size() <= refused) ++whole;
    EXPECT_EQ(result.records, whole);
    EXPECT_EQ(result.validBytes, log.starts[whole]);
    EXPECT_EQ(handed, refused + 1);
  }
}

}  // namespace
}  // namespace recmgr::format
