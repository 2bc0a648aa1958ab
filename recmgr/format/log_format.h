// recmgr/format/log_format.h - the write-ahead log NAME.OXJ: the one
// definition of its records, their builder and their reader. Part of the
// format layer.
//
// The log is a run of records, one per changing call, each appended in
// one write. Byte order: little-endian, every field.
//
// Record:
//
// Offset | Width | Name       | Meaning
// -------+-------+------------+------------------------------------------
//      0 |   u32 | magic      | 0x314A584F ("OXJ1")
//      4 |   u32 | generation | the log's generation: new whenever the log
//        |       |            | is emptied, the same in all its records
//      8 |   u32 | sequence   | 1 for a generation's first record, then +1
//     12 |   u32 | bodyLength | bytes of entries that follow
//     16 |     n | entries    | bodyLength bytes, entries back to back
//   16+n |   u32 | checksum   | CRC-32C of bytes 0 to 15+n
//   20+n |   u32 | commitMark | 0x54494D43 ("CMIT")
//
// Entry:
//
// Offset | Width | Name     | Meaning
// -------+-------+----------+---------------------------------------------
//      0 |    u8 | file     | 0 data (.OXD), 1 first-key (.OXF), 2 map (.OXM)
//      1 |    u8 | kind     | 0 bytes, 1 length, 2 base state, 3 target
//        |       |          | state (the two states: log_state.h), 4 move
//      2 |   u16 | reserved | 0
//      4 |   u32 | offset   | where the bytes go; for a length, the length;
//        |       |          | for a move, its destination; 0 for a state
//      8 |   u32 | count    | bytes that follow (0 for a length, 8 for a
//        |       |          | move)
//     12 | count | bytes    | the file's new bytes at offset, the state, or
//        |       |          | the move's source (u32) and length (u32)
//
// A move copies the file's bytes [source, source + length), as the entries
// before it left them, to [offset, offset + length), as memmove does: the
// two ranges may overlap. Bytes past the file's end read as zero; bytes
// written past it extend the file. An insert that shifts the rest of a page,
// or of the page map, logs the shift as one move and only the bytes it adds
// as bytes, so a record stays near the size of what the call wrote.
//
// A move is not idempotent: replayed over bytes that a checkpoint had
// already written it copies the wrong ones. So every record of a generation
// is followed, before its target record (log_state.h), by a record that holds
// whole every 4 KiB block a move of the generation wrote into, as the
// target has it; a replay over files part-way through a checkpoint puts
// those blocks right last. Bytes and length entries are idempotent.
//
// A record counts only when it is whole: its magic, generation (that of
// the first record) and sequence (one more than the record before) are
// right, it lies wholly inside the log, its checksum holds and its commit
// mark ends it. Reading stops at the first record that does not count: a
// write cut short by a crash, or what an older generation left past the
// end. Replaying a record applies its entries in order; records are
// replayed in order, and replaying one twice changes nothing more.
#ifndef ORDX_RECMGR_FORMAT_LOG_FORMAT_H
#define ORDX_RECMGR_FORMAT_LOG_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace recmgr::format {

inline constexpr uint32_t kLogMagic = 0x314A584F;
inline constexpr uint32_t kCommitMark = 0x54494D43;
inline constexpr std::size_t kRecordHeadSize = 16;
inline constexpr std::size_t kRecordTailSize = 8;
inline constexpr std::size_t kEntryHeadSize = 12;

// The files a log entry names, by their number in the entry.
enum class FileKind : uint8_t { kData = 0, kFirstKey = 1, kMap = 2 };
inline constexpr std::size_t kFileKinds = 3;

enum class EntryKind : uint8_t {
  kBytes = 0,
  kLength = 1,
  kBaseState = 2,    // the files' state the log starts from
  kTargetState = 3,  // the files' state once every record is applied
  kMove = 4,
};

// What a move entry carries.
struct LogMove {
  uint32_t source = 0;
  uint32_t destination = 0;
  uint32_t length = 0;
};
inline constexpr std::size_t kMoveBodySize = 8;
// A move shifts part of one page or of the page map, never more.
inline constexpr uint32_t kLongestMove = uint32_t{1} << 20;

// One entry as the reader hands it over; `bytes` points into the log.
struct LogEntry {
  FileKind file;
  EntryKind kind;
  uint32_t offset;
  std::span<const uint8_t> bytes;
};

// Builds one record in memory, to be written in one write.
class LogRecordBuilder {
 public:
  void begin(uint32_t generation, uint32_t sequence);
  void add_bytes(FileKind file, uint32_t offset,
                 std::span<const uint8_t> bytes);
  void add_length(FileKind file, uint32_t length);
  void add_move(FileKind file, const LogMove& move);
  // A state entry (kBaseState or kTargetState) of the map file.
  void add_state(EntryKind kind, std::span<const uint8_t> state);
  // No entry added since begin (finish does not change the answer).
  bool empty() const { return entries_ == 0; }
  // Ends the record with its length, checksum and commit mark.
  std::span<const uint8_t> finish();
  // The record as built so far (whole once finished).
  std::span<const uint8_t> bytes() const { return record_; }

 private:
  void add_entry(FileKind file, EntryKind kind, uint32_t offset,
                 std::span<const uint8_t> bytes);
  std::vector<uint8_t> record_;
  std::size_t entries_ = 0;
};

// What reading a log found.
struct LogReadResult {
  std::size_t records = 0;     // whole records read and handed over
  std::size_t validBytes = 0;  // the log's length up to their end
  uint32_t generation = 0;     // theirs, when there is one
};

// The move a kMove entry carries (the reader has checked its size).
LogMove move_of(const LogEntry& entry);

// Reads the records of `log` in order and hands each entry of each whole
// record to `apply`, which returns false to stop at once (the record then
// does not count). Every entry's file and kind are known values; a replay
// skips the state entries, which name files rather than change them.
LogReadResult read_log(std::span<const uint8_t> log,
                       const std::function<bool(const LogEntry&)>& apply);

}  // namespace recmgr::format

#endif  // ORDX_RECMGR_FORMAT_LOG_FORMAT_H
