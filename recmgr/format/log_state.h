// recmgr/format/log_state.h - which files a log belongs to: the state of a
// dataset's files that a log starts from and the state a checkpoint takes them
// to, carried in the log's state entries, and the judgement of a log against
// the files beside it. Part of the format layer; pure functions over bytes, so
// the tool judges a log as the open does.
//
// A state entry (log_format.h, entry kinds 2 and 3) holds, little-endian:
//
// Offset | Width | Name           | Meaning
// -------+-------+----------------+------------------------------------------
//      0 |   u32 | dataLength     | the data file's length
//      4 |   u32 | firstKeyLength | the first-key file's length, or
//        |       |                | 0xFFFFFFFF when there is none
//      8 |   u32 | mapLength      | the map file's length
//     12 |   u32 | mapChecksum    | CRC-32C of the whole map file
//     16 |  1068 | header         | the map file's first 1068 bytes (the
//        |       |                | dataset header; zero past a shorter file)
//
// Rules every writer keeps:
//   1. The first record of every generation begins with a base entry: the
//      state of the files when the generation began (the last checkpoint,
//      or the open). The files are not written while a generation runs
//      except by a checkpoint.
//   2. Before a checkpoint or a replay writes the files, the log gains a
//      record whose only entry is a target entry: the state the files reach
//      once every record is applied. It is forced to the disk with the log.
//
// A log is replayed onto its files when (judge_log):
//   - the files are its base state (the data and map lengths and the map's
//     checksum agree; the first-key file is derived from the pages, so its
//     length is not compared), or
//   - it carries a target, and the files with every record applied in memory
//     are the target, while each counter of the files' header (changeCount,
//     modificationCount, writeStamp) lies from the base's to the target's:
//     files part-way through that log's own checkpoint or replay (a replay
//     applies the records one by one, so the counters pass through every
//     value between). A later state of the dataset counts more
//     modifications than the target, so a log that the files have outgrown
//     is never taken for one in progress.
// A log with no whole record is nothing to replay. Any other log is refused
// and told apart, as far as the headers tell: another dataset's (its fixed
// header fields differ), older than the files (they count more
// modifications), or newer than the files (they count fewer).
#ifndef ORDX_RECMGR_FORMAT_LOG_STATE_H
#define ORDX_RECMGR_FORMAT_LOG_STATE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "recmgr/format/header_format.h"

namespace recmgr::format {

inline constexpr std::size_t kStateDataLengthOffset = 0;
inline constexpr std::size_t kStateFirstKeyLengthOffset = 4;
inline constexpr std::size_t kStateMapLengthOffset = 8;
inline constexpr std::size_t kStateMapChecksumOffset = 12;
inline constexpr std::size_t kStateHeaderOffset = 16;
inline constexpr std::size_t kStateSize =
    kStateHeaderOffset + format::kHeaderSize;
static_assert(kStateMapChecksumOffset + 4 == kStateHeaderOffset);
static_assert(kStateSize == 1084);

// The first-key length of a dataset without a first-key file.
inline constexpr uint32_t kNoFirstKeyFile = 0xFFFFFFFF;
// A map file longer than this belongs to no dataset (the largest map is
// 1068 + 4 x 16379 bytes); it is not read whole.
inline constexpr uint32_t kLongestMapFile = 1u << 20;

struct DatasetState {
  uint32_t dataLength = 0;
  uint32_t firstKeyLength = kNoFirstKeyFile;
  uint32_t mapLength = 0;
  uint32_t mapChecksum = 0;
  std::array<uint8_t, format::kHeaderSize> header{};
};

// The state of files of these lengths whose map file holds `map`.
DatasetState state_of(uint32_t data_length, uint32_t first_key_length,
                      std::span<const uint8_t> map);

// A state entry's bytes, and back (nullopt unless exactly kStateSize).
std::array<uint8_t, kStateSize> encode_state(const DatasetState& state);
std::optional<DatasetState> decode_state(std::span<const uint8_t> bytes);

// The files beside a log as the judgement sees them.
struct DiskFiles {
  uint32_t dataLength = 0;
  uint32_t firstKeyLength = kNoFirstKeyFile;
  std::span<const uint8_t> map;  // the whole map file
};

enum class LogVerdict {
  kNothingToReplay,  // no whole record
  kReplay,           // the log belongs to the files: replay it
  kOtherDataset,     // refused: the log of another dataset
  kOlderThanFiles,   // refused: the files went on past the log
  kNewerThanFiles,   // refused: the files are from before the log began
};

struct LogJudgement {
  LogVerdict verdict = LogVerdict::kNothingToReplay;
  std::size_t records = 0;     // whole records
  std::size_t validBytes = 0;  // the log's length up to their end
  uint32_t generation = 0;     // theirs
  bool hasTarget = false;      // a checkpoint or replay had begun
  DatasetState after;          // the files' state once replayed (kReplay)
};

// Judges `log` against `disk` by the rules above.
LogJudgement judge_log(std::span<const uint8_t> log, const DiskFiles& disk);

// A short text for a verdict, for messages ("another dataset's log").
const char* verdict_text(LogVerdict verdict);

}  // namespace recmgr::format

#endif  // ORDX_RECMGR_FORMAT_LOG_STATE_H
