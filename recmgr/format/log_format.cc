// recmgr/format/log_format.cc - building and reading log records. Part of the
// format layer.
#include "recmgr/format/log_format.h"

#include <algorithm>
#include <array>
#include <climits>

#include "recmgr/format/byte_order.h"
#include "recmgr/format/checksum.h"

namespace recmgr::format {

namespace {

// Byte offsets inside a record's head, after the magic number at offset 0; the body length at 12
// is left 0 by begin and filled in by finish.
constexpr std::size_t kGenerationOffset = 4;
constexpr std::size_t kSequenceOffset = 8;
constexpr std::size_t kBodyLengthOffset = 12;

// Appends one u32 by growing the vector four bytes and storing the value at the old end.
void put_u32(std::vector<uint8_t>& out, uint32_t value) {
  const std::size_t at = out.size();
  out.resize(at + 4);
  (void)format::store_u32(out, at, value);
}

// An entry is known when its file byte is below kFileKinds and its kind byte is not past kMove,
// the highest kind accepted.
bool known_entry(uint8_t file, uint8_t kind) {
  return file < kFileKinds && kind <= static_cast<uint8_t>(EntryKind::kMove);
}

// A move whose ranges both end within 2 GiB, like every file offset.
bool move_well_formed(std::span<const uint8_t> body, std::size_t at,
                      uint32_t count) {
  // A move body holds exactly the source and the length; the destination is the entry's offset
  // field. The values are widened to 64 bits so the sum cannot wrap: source 0x7FFFFF00 with length
  // 0x200 passes INT32_MAX and is refused.
  if (count != kMoveBodySize) return false;
  const uint64_t destination = format::load_u32(body, at + 4);
  const uint64_t source = format::load_u32(body, at + kEntryHeadSize);
  const uint64_t length = format::load_u32(body, at + kEntryHeadSize + 4);
  return length <= kLongestMove &&
         std::max(source, destination) + length <= INT32_MAX;
}

// Checks the entries of one body; false when one is malformed.
bool entries_well_formed(std::span<const uint8_t> body) {
  std::size_t at = 0;
  while (at < body.size()) {
    // The entry head must fit before its count at offset 8 is read.
    if (!format::fits(body.size(), at, kEntryHeadSize)) return false;
    const uint32_t count = format::load_u32(body, at + 8);
    if (!known_entry(body[at], body[at + 1])) return false;
    // A length entry carries its value in the offset field and no bytes.
    if (body[at + 1] == static_cast<uint8_t>(EntryKind::kLength) &&
        count != 0) {
      return false;
    }
    // The count bytes must lie inside the body, so a bad count cannot read past it.
    if (!format::fits(body.size(), at + kEntryHeadSize, count)) return false;
    if (body[at + 1] == static_cast<uint8_t>(EntryKind::kMove) &&
        !move_well_formed(body, at, count)) {
      return false;
    }
    at += kEntryHeadSize + count;
  }
  return true;
}

// Hands the entries of a checked body to `apply`; false when it stops.
bool apply_entries(std::span<const uint8_t> body,
                   const std::function<bool(const LogEntry&)>& apply) {
  std::size_t at = 0;
  while (at < body.size()) {
    // Reads without bounds checks, so the body must already have passed entries_well_formed.
    const uint32_t count = format::load_u32(body, at + 8);
    const LogEntry entry{static_cast<FileKind>(body[at]),
                         static_cast<EntryKind>(body[at + 1]),
                         format::load_u32(body, at + 4),
                         body.subspan(at + kEntryHeadSize, count)};
    if (!apply(entry)) return false;
    at += kEntryHeadSize + count;
  }
  return true;
}

}  // namespace

// Starts a new record, dropping any earlier one; the add calls and finish work on the record begun
// here.
void LogRecordBuilder::begin(uint32_t generation, uint32_t sequence) {
  record_.clear();
  entries_ = 0;
  put_u32(record_, kLogMagic);
  put_u32(record_, generation);
  put_u32(record_, sequence);
  put_u32(record_, 0);  // body length, set by finish
}

void LogRecordBuilder::add_entry(FileKind file, EntryKind kind, uint32_t offset,
                                 std::span<const uint8_t> bytes) {
  ++entries_;
  std::array<uint8_t, kEntryHeadSize> head{static_cast<uint8_t>(file),
                                           static_cast<uint8_t>(kind)};
  (void)format::store_u32(head, 4, offset);
  (void)format::store_u32(head, 8, static_cast<uint32_t>(bytes.size()));
  // Grows by doubling: a record of many entries (a checkpoint's blocks)
  // must not be copied again at every entry.
  const std::size_t needed = record_.size() + head.size() + bytes.size();
  if (needed > record_.capacity()) {
    record_.reserve(std::max(needed, 2 * record_.capacity()));
  }
  record_.insert(record_.end(), head.begin(), head.end());
  record_.insert(record_.end(), bytes.begin(), bytes.end());
}

void LogRecordBuilder::add_bytes(FileKind file, uint32_t offset,
                                 std::span<const uint8_t> bytes) {
  add_entry(file, EntryKind::kBytes, offset, bytes);
}

void LogRecordBuilder::add_length(FileKind file, uint32_t length) {
  // The length travels in the offset field with no bytes, the form entries_well_formed demands.
  add_entry(file, EntryKind::kLength, length, {});
}

void LogRecordBuilder::add_move(FileKind file, const LogMove& move) {
  // Source then length go into the body, the destination into the offset; move_of reads them back
  // from the same places.
  std::array<uint8_t, kMoveBodySize> body{};
  (void)format::store_u32(body, 0, move.source);
  (void)format::store_u32(body, 4, move.length);
  add_entry(file, EntryKind::kMove, move.destination, body);
}

LogMove move_of(const LogEntry& entry) {
  return LogMove{format::load_u32(entry.bytes, 0), entry.offset,
                 format::load_u32(entry.bytes, 4)};
}

void LogRecordBuilder::add_state(EntryKind kind,
                                 std::span<const uint8_t> state) {
  // State entries are filed under the map file at offset 0.
  add_entry(FileKind::kMap, kind, 0, state);
}

// The body length is stored before the CRC is taken, because the CRC covers the head as well as
// the body. The returned span views the builder's own buffer.
std::span<const uint8_t> LogRecordBuilder::finish() {
  (void)format::store_u32(
      record_, kBodyLengthOffset,
      static_cast<uint32_t>(record_.size() - kRecordHeadSize));
  put_u32(record_, crc32c(record_));
  put_u32(record_, kCommitMark);
  return record_;
}

LogReadResult read_log(std::span<const uint8_t> log,
                       const std::function<bool(const LogEntry&)>& apply) {
  LogReadResult result;
  uint32_t generation = 0;
  std::size_t at = 0;
  // Reads records while a head and a tail still fit; the first record that fails any check ends
  // the log there.
  while (format::fits(log.size(), at, kRecordHeadSize + kRecordTailSize)) {
    const auto rest = log.subspan(at);
    if (format::load_u32(rest, 0) != kLogMagic) break;
    const uint32_t this_generation = format::load_u32(rest, kGenerationOffset);
    // The first record sets the generation; each later one must carry the same.
    if (result.records != 0 && this_generation != generation) break;
    // Sequence numbers must run 1, 2, 3 without a gap.
    if (format::load_u32(rest, kSequenceOffset) != result.records + 1) break;
    const uint32_t body_length = format::load_u32(rest, kBodyLengthOffset);
    if (!format::fits(rest.size() - kRecordHeadSize - kRecordTailSize, 0,
                      body_length)) {
      break;
    }
    const std::size_t checked = kRecordHeadSize + body_length;
    // The CRC over head and body sits right after the body and the commit mark after it; a record
    // cut short fails one of the two.
    if (format::load_u32(rest, checked) != crc32c(rest.first(checked)) ||
        format::load_u32(rest, checked + 4) != kCommitMark) {
      break;
    }
    const auto body = rest.subspan(kRecordHeadSize, body_length);
    // The whole body is checked before any entry is applied, so a malformed record applies
    // nothing; apply returning false also ends the read.
    if (!entries_well_formed(body) || !apply_entries(body, apply)) break;
    generation = this_generation;
    result.generation = generation;
    ++result.records;
    at += checked + kRecordTailSize;
    // validBytes ends at the last accepted record: two records of 40 bytes each give 80.
    result.validBytes = at;
  }
  return result;
}

}  // namespace recmgr::format
