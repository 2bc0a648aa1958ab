// recmgr/check/pending_log.cc - a crashed dataset's log applied in memory.
// Part of the structural checker.
#include "recmgr/check/pending_log.h"

#include <array>
#include <vector>

#include "recmgr/format/log_format.h"

namespace recmgr::check {

namespace {

// A log passes 8 MiB only by one record before it is emptied.
constexpr uint64_t kLongestLog = uint64_t{64} << 20;

// The whole file at `path`, when it is there and not too long.
bool read_log_file(const std::string& path, std::vector<uint8_t>& bytes) {
  ReadFile log;
  bool missing = false;
  if (path.empty() || !log.open(path, missing) || log.length() == 0 ||
      log.length() > kLongestLog) {
    return false;
  }
  bytes.resize(static_cast<std::size_t>(log.length()));
  return log.read_at(0, bytes);
}

// The files as the judgement sees them; false when the map is unreadable.
bool disk_files(ReadFile& data, ReadFile& index, ReadFile& map,
                std::vector<uint8_t>& map_bytes, format::DiskFiles& disk) {
  if (!data.is_open() || !map.is_open() ||
      map.disk_length() > format::kLongestMapFile) {
    return false;
  }
  map_bytes.resize(static_cast<std::size_t>(map.disk_length()));
  if (!map.read_disk(0, map_bytes)) return false;
  disk.dataLength = static_cast<uint32_t>(data.disk_length());
  if (index.is_open()) {
    disk.firstKeyLength = static_cast<uint32_t>(index.disk_length());
  }
  disk.map = map_bytes;
  return true;
}

// Applies every whole record's entries over the files; false when a read
// of the disk fails.
bool apply_records(std::span<const uint8_t> log, ReadFile& data,
                   ReadFile& index, ReadFile& map) {
  const std::array<ReadFile*, format::kFileKinds> files = {&data, &index, &map};
  std::array<format::FileOverlay*, format::kFileKinds> overlays{};
  for (std::size_t i = 0; i < files.size(); ++i) {
    overlays[i] = files[i]->start_overlay();  // null for a closed file
  }
  bool read = true;
  (void)format::read_log(log, [&](const format::LogEntry& entry) {
    format::FileOverlay* overlay =
        overlays[static_cast<std::size_t>(entry.file)];
    ReadFile* file = files[static_cast<std::size_t>(entry.file)];
    if (overlay == nullptr) return true;
    read = overlay->apply(entry, [file](uint64_t at, std::span<uint8_t> out) {
      return file->read_disk(at, out);
    });
    return read;
  });
  return read;
}

// The judgement of the log at `journal` against the open files; `log`
// keeps its bytes.
PendingLog judge(const std::string& journal, ReadFile& data, ReadFile& index,
                 ReadFile& map, std::vector<uint8_t>& log) {
  PendingLog pending;
  std::vector<uint8_t> map_bytes;
  format::DiskFiles disk;
  if (!read_log_file(journal, log) ||
      !disk_files(data, index, map, map_bytes, disk)) {
    return pending;
  }
  const format::LogJudgement judgement = format::judge_log(log, disk);
  pending.verdict = judgement.verdict;
  pending.records = judgement.records;
  return pending;
}

}  // namespace

PendingLog apply_pending_log(const std::string& journal, ReadFile& data,
                             ReadFile& index, ReadFile& map) {
  std::vector<uint8_t> log;
  PendingLog pending = judge(journal, data, index, map, log);
  if (pending.verdict != format::LogVerdict::kReplay) return pending;
  pending.applied = apply_records(log, data, index, map);
  if (!pending.applied) {
    for (ReadFile* file : {&data, &index, &map}) file->end_overlay();
  }
  return pending;
}

PendingLog judge_pending_log(const DatasetFiles& files) {
  ReadFile data;
  ReadFile index;
  ReadFile map;
  bool missing = false;
  if (!data.open(files.data, missing) || !map.open(files.map, missing)) {
    return {};
  }
  if (!files.index.empty()) (void)index.open(files.index, missing);
  std::vector<uint8_t> log;
  return judge(files.journal, data, index, map, log);
}

}  // namespace recmgr::check
