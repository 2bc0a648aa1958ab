// recmgr/format/log_state.cc - the states a log names and its judgement
// against the files beside it. Part of the format layer.
#include "recmgr/format/log_state.h"

#include <algorithm>
#include <cstring>

#include "recmgr/format/byte_order.h"
#include "recmgr/format/checksum.h"
#include "recmgr/format/log_format.h"

namespace recmgr::format {

namespace {

using format::load_u16;
using format::load_u32;

// Header fields a dataset keeps from its create on.
constexpr std::size_t kFixedFields[] = {
    format::kPageSizeOffset, format::kKeySlotSizeOffset,
    format::kInitialPagesOffset, format::kGrowthPagesOffset};

// What the log's records say, and the files with them applied in memory:
// the data file's length and the map file's bytes.
struct Reading {
  std::size_t records = 0;
  std::optional<DatasetState> base;
  std::optional<DatasetState> target;
  bool baseFirst = true;  // the first entry read was a base state
  bool overflow = false;  // the map would grow past kLongestMapFile
  uint32_t dataLength = 0;
  uint32_t firstKeyLength = kNoFirstKeyFile;
  std::vector<uint8_t> map;
};

// Where an entry leaves the file's length: a length entry sets it; bytes
// or a move that end past the file extend it.
void apply_length(const LogEntry& entry, uint32_t& length) {
  if (entry.kind == EntryKind::kLength) {
    length = entry.offset;
    return;
  }
  const uint64_t end = entry.kind == EntryKind::kMove
                           ? uint64_t{entry.offset} + move_of(entry).length
                           : uint64_t{entry.offset} + entry.bytes.size();
  length = static_cast<uint32_t>(std::max<uint64_t>(length, end));
}

void apply_to_map(const LogEntry& entry, Reading& r) {
  auto length = static_cast<uint32_t>(r.map.size());
  apply_length(entry, length);
  if (length > kLongestMapFile) {
    r.overflow = true;
    return;
  }
  if (entry.kind == EntryKind::kMove) {
    // Bytes past the end read as zero, so the source is copied out first.
    const LogMove move = move_of(entry);
    std::vector<uint8_t> moved(move.length);
    const std::size_t size = r.map.size();
    for (std::size_t i = 0; i < moved.size() && move.source + i < size; ++i) {
      moved[i] = r.map[move.source + i];
    }
    r.map.resize(length);
    std::copy(moved.begin(), moved.end(), r.map.begin() + move.destination);
    return;
  }
  r.map.resize(length);
  std::copy(entry.bytes.begin(), entry.bytes.end(),
            r.map.begin() + entry.offset);
}

// Takes one entry into the reading; false ends the reading at once.
bool take_entry(const LogEntry& entry, Reading& r) {
  if (entry.kind == EntryKind::kBaseState ||
      entry.kind == EntryKind::kTargetState) {
    std::optional<DatasetState> state = decode_state(entry.bytes);
    if (!state) return false;
    if (entry.kind == EntryKind::kBaseState) {
      if (!r.base) r.base = state;
    } else {
      r.target = state;
    }
    return true;
  }
  if (!r.base) r.baseFirst = false;
  switch (entry.file) {
    case FileKind::kData:
      apply_length(entry, r.dataLength);
      break;
    case FileKind::kFirstKey:
      if (r.firstKeyLength != kNoFirstKeyFile) {
        apply_length(entry, r.firstKeyLength);
      }
      break;
    case FileKind::kMap:
      apply_to_map(entry, r);
      break;
  }
  return !r.overflow;
}

bool same_files(const DatasetState& a, const DatasetState& b) {
  return a.dataLength == b.dataLength && a.mapLength == b.mapLength &&
         a.mapChecksum == b.mapChecksum;
}

// Each counter of the files' header lies from the base's to the target's
// (counters only grow, by one a call; the distance is taken modulo 2^32
// so that a counter that wrapped still lies between).
bool counters_between(std::span<const uint8_t> header, const DatasetState& base,
                      const DatasetState& target) {
  for (const std::size_t at :
       {format::kChangeCountOffset, format::kModificationCountOffset,
        format::kWriteStampOffset}) {
    const uint32_t from = load_u32(base.header, at);
    const uint32_t value = load_u32(header, at) - from;
    if (value > load_u32(target.header, at) - from) return false;
  }
  return true;
}

// Which refusal: another dataset's log, or one older or newer than files.
LogVerdict refusal(std::span<const uint8_t> disk_map, const Reading& r) {
  if (!r.base || disk_map.size() < format::kHeaderSize) {
    return LogVerdict::kOtherDataset;
  }
  const auto& log_header = r.base->header;
  if (!std::equal(log_header.begin(),
                  log_header.begin() + format::kSignatureSize,
                  disk_map.begin())) {
    return LogVerdict::kOtherDataset;
  }
  for (const std::size_t at : kFixedFields) {
    if (load_u16(log_header, at) != load_u16(disk_map, at)) {
      return LogVerdict::kOtherDataset;
    }
  }
  const uint32_t files_count =
      load_u32(disk_map, format::kModificationCountOffset);
  uint32_t log_first = load_u32(log_header, format::kModificationCountOffset);
  uint32_t log_last =
      r.target ? load_u32(r.target->header, format::kModificationCountOffset)
               : log_first;
  if (files_count < log_first) return LogVerdict::kNewerThanFiles;
  if (files_count > std::max(log_first, log_last)) {
    return LogVerdict::kOlderThanFiles;
  }
  return LogVerdict::kOtherDataset;
}

}  // namespace

DatasetState state_of(uint32_t data_length, uint32_t first_key_length,
                      std::span<const uint8_t> map) {
  DatasetState state;
  state.dataLength = data_length;
  state.firstKeyLength = first_key_length;
  state.mapLength = static_cast<uint32_t>(map.size());
  state.mapChecksum = crc32c(map);
  const std::size_t head = std::min(map.size(), state.header.size());
  std::copy_n(map.begin(), head, state.header.begin());
  return state;
}

std::array<uint8_t, kStateSize> encode_state(const DatasetState& state) {
  std::array<uint8_t, kStateSize> bytes{};
  (void)format::store_u32(bytes, kStateDataLengthOffset, state.dataLength);
  (void)format::store_u32(bytes, kStateFirstKeyLengthOffset,
                          state.firstKeyLength);
  (void)format::store_u32(bytes, kStateMapLengthOffset, state.mapLength);
  (void)format::store_u32(bytes, kStateMapChecksumOffset, state.mapChecksum);
  std::copy(state.header.begin(), state.header.end(),
            bytes.begin() + kStateHeaderOffset);
  return bytes;
}

std::optional<DatasetState> decode_state(std::span<const uint8_t> bytes) {
  if (bytes.size() != kStateSize) return std::nullopt;
  DatasetState state;
  state.dataLength = load_u32(bytes, kStateDataLengthOffset);
  state.firstKeyLength = load_u32(bytes, kStateFirstKeyLengthOffset);
  state.mapLength = load_u32(bytes, kStateMapLengthOffset);
  state.mapChecksum = load_u32(bytes, kStateMapChecksumOffset);
  std::copy_n(bytes.begin() + kStateHeaderOffset, format::kHeaderSize,
              state.header.begin());
  return state;
}

LogJudgement judge_log(std::span<const uint8_t> log, const DiskFiles& disk) {
  Reading r;
  r.dataLength = disk.dataLength;
  r.firstKeyLength = disk.firstKeyLength;
  r.map.assign(disk.map.begin(), disk.map.end());
  const LogReadResult read = read_log(
      log, [&](const LogEntry& entry) { return take_entry(entry, r); });
  r.records = read.records;
  LogJudgement judgement;
  judgement.records = read.records;
  judgement.validBytes = read.validBytes;
  judgement.generation = read.generation;
  judgement.hasTarget = r.target.has_value();
  if (r.records == 0) return judgement;
  const DatasetState now =
      state_of(disk.dataLength, disk.firstKeyLength, disk.map);
  judgement.after = state_of(r.dataLength, r.firstKeyLength, r.map);
  const bool from_base = r.base && r.baseFirst && same_files(now, *r.base);
  const bool toward_target = r.base && r.baseFirst && r.target && !r.overflow &&
                             disk.map.size() >= format::kHeaderSize &&
                             same_files(judgement.after, *r.target) &&
                             counters_between(disk.map, *r.base, *r.target);
  judgement.verdict =
      from_base || toward_target ? LogVerdict::kReplay : refusal(disk.map, r);
  return judgement;
}

const char* verdict_text(LogVerdict verdict) {
  switch (verdict) {
    case LogVerdict::kNothingToReplay:
      return "a log with nothing to replay";
    case LogVerdict::kReplay:
      return "the log of these files";
    case LogVerdict::kOtherDataset:
      return "the log of another dataset";
    case LogVerdict::kOlderThanFiles:
      return "a log older than the files";
    case LogVerdict::kNewerThanFiles:
      return "a log newer than the files";
  }
  return "";
}

}  // namespace recmgr::format
