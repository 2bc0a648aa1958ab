// recmgr/pager/recovery.cc - replaying a dataset's log at open. Part of the
// pager.
#include "recmgr/pager/recovery.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "recmgr/codes/open_diagnostic.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/files/file_access.h"
#include "recmgr/files/file_probes.h"
#include "recmgr/format/file_overlay.h"
#include "recmgr/format/log_format.h"
#include "recmgr/format/log_state.h"
#include "recmgr/pager/disk_state.h"

namespace recmgr::pager {

namespace {

// An open file, closed when it goes.
class HeldFile {
 public:
  HeldFile() = default;
  ~HeldFile() {
    if (file_ != 0) (void)files::file_close(file_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Opens `path` read/write, deny all (`no_follow`: never through a
  // symbolic link); false when it cannot be.
  bool open(const char* path, bool no_follow = false) {
    const HFILE file =
        no_follow ? files::file_open_no_follow(path, files::kOpenExclusive)
                  : files::file_open_held(path, files::kOpenExclusive);
    file_ = file == HFILE_ERROR ? 0 : static_cast<uint16_t>(file);
    return file_ != 0;
  }
  uint16_t get() const { return file_; }

 private:
  uint16_t file_ = 0;
};

// The dataset's three files, opened for the replay and closed after it.
struct ReplayFiles {
  // Opens the data and map files and the first-key file when it exists.
  // False when one cannot be opened; a first-key file that is not there is
  // no failure (the open decides), one that is there must take its entries.
  bool open(const files::DatasetNames& names) {
    if (!data.open(names.data)) return false;
    const bool has_index = index.open(names.index);
    const uint16_t index_error = has_index ? 0 : files::last_dos_error();
    if (!map.open(names.map)) return false;
    return has_index || files::is_missing(index_error);
  }

  uint16_t operator[](format::FileKind kind) const {
    switch (kind) {
      case format::FileKind::kData:
        return data.get();
      case format::FileKind::kFirstKey:
        return index.get();
      case format::FileKind::kMap:
        return map.get();
    }
    return 0;
  }

  bool commit_all() const {
    for (const uint16_t file : {data.get(), index.get(), map.get()}) {
      if (file != 0 && files::file_commit(file) != 0) return false;
    }
    return true;
  }

  HeldFile data, index, map;
};

// Reads the whole log open at `file`; false when it cannot be read.
bool read_whole(uint16_t file, std::vector<uint8_t>& bytes) {
  const int32_t size = files::file_seek(file, 0, files::kSeekEnd);
  if (size < 0 || files::file_seek(file, 0, files::kSeekStart) != 0) {
    return false;
  }
  bytes.resize(static_cast<std::size_t>(size));
  return files::file_read_long(file, bytes.data(), size) == size;
}

// A file's bytes on the disk, for its overlay; false on a short read.
bool read_disk(uint16_t file, uint64_t at, std::span<uint8_t> out) {
  const auto offset = static_cast<int32_t>(at);
  const auto count = static_cast<int32_t>(out.size());
  return at <= INT32_MAX &&
         files::file_seek(file, offset, files::kSeekStart) == offset &&
         files::file_read_long(file, out.data(), count) == count;
}

// The three files as the log leaves them, built in memory before anything
// is written (no overlay for a first-key file that is not there).
using Overlays =
    std::array<std::optional<format::FileOverlay>, format::kFileKinds>;

// Applies every whole record of `log` to overlays of the files; false when
// a file cannot be read.
bool replay_in_memory(std::span<const uint8_t> log, const ReplayFiles& files,
                      Overlays& overlays) {
  for (std::size_t i = 0; i < overlays.size(); ++i) {
    const uint16_t file = files[static_cast<format::FileKind>(i)];
    if (file == 0) continue;
    const int32_t end = files::file_seek(file, 0, files::kSeekEnd);
    if (end < 0) return false;
    overlays[i].emplace(static_cast<uint64_t>(end));
  }
  bool read = true;
  (void)format::read_log(log, [&](const format::LogEntry& entry) {
    auto& overlay = overlays[static_cast<std::size_t>(entry.file)];
    if (!overlay) return true;  // no first-key file: the open decides
    const uint16_t file = files[entry.file];
    read = overlay->apply(entry, [file](uint64_t at, std::span<uint8_t> out) {
      return read_disk(file, at, out);
    });
    return read;
  });
  return read;
}

// Sets a file's length; false on failure.
bool set_file_length(uint16_t file, uint64_t length) {
  const auto at = static_cast<int32_t>(length);
  const uint8_t nothing = 0;
  return length <= INT32_MAX &&
         files::file_seek(file, at, files::kSeekStart) == at &&
         files::file_write(file, &nothing, 0) == 0;
}

// Writes what an overlay holds into its file: bytes the log cut off are
// cut from the file first, so that they read as zero if it grew again.
bool write_overlay(uint16_t file, const format::FileOverlay& overlay) {
  const int32_t on_disk = files::file_seek(file, 0, files::kSeekEnd);
  if (on_disk < 0) return false;
  if (overlay.valid_from_disk() < static_cast<uint64_t>(on_disk) &&
      !set_file_length(file, overlay.valid_from_disk())) {
    return false;
  }
  for (const auto& [index, bytes] : overlay.blocks()) {
    const uint64_t start = index * format::FileOverlay::kBlock;
    if (start >= overlay.length()) continue;
    const auto count = static_cast<int32_t>(
        std::min<uint64_t>(bytes.size(), overlay.length() - start));
    const auto at = static_cast<int32_t>(start);
    if (files::file_seek(file, at, files::kSeekStart) != at ||
        files::file_write_long(file, bytes.data(), count) != count) {
      return false;
    }
  }
  return set_file_length(file, overlay.length());
}

// Whether the log exists: 0 no, 1 yes, -1 cannot tell.
int log_exists(const files::DatasetNames& names) {
  const int probe = files::file_exists_probe(names.journal);
  if (probe == 0) return 1;
  return files::is_missing(probe) ? 0 : -1;
}

// A failure to write: 11 with its diagnostic when the disk is full, else 14
// with the replay's.
int write_failure() {
  const bool full = files::last_dos_error() == DOS_ERROR_HANDLE_DISK_FULL;
  codes::set_open_diagnostic(full ? codes::kDiagLogNoRoom
                                  : codes::kDiagLogReplay);
  return full ? kOrdDiskFull : kOrdDiskError;
}

// The refusal of a log that does not belong to the files.
int refuse(format::LogVerdict verdict) {
  switch (verdict) {
    case format::LogVerdict::kOlderThanFiles:
      codes::set_open_diagnostic(codes::kDiagLogOlder);
      break;
    case format::LogVerdict::kNewerThanFiles:
      codes::set_open_diagnostic(codes::kDiagLogNewer);
      break;
    default:
      codes::set_open_diagnostic(codes::kDiagLogOtherDataset);
      break;
  }
  return kOrdBadFile;
}

// Appends to the log, after its whole records (a torn tail is cut), a
// record holding whole every block a move wrote into, as the replay leaves
// it, then the mark of the state the replay takes the files to, and forces
// them: a crash in the middle of the replay then leaves files the next open
// knows, and blocks it can put right whatever the moves find there.
bool mark_target(uint16_t log, const format::LogJudgement& judgement,
                 const Overlays& overlays) {
  auto sequence = static_cast<uint32_t>(judgement.records);
  format::LogRecordBuilder images;
  images.begin(judgement.generation, ++sequence);
  for (std::size_t i = 0; i < overlays.size(); ++i) {
    if (!overlays[i]) continue;
    const format::FileOverlay& overlay = *overlays[i];
    for (const uint64_t index : overlay.moved_blocks()) {
      const uint64_t start = index * format::FileOverlay::kBlock;
      if (start >= overlay.length()) continue;
      const std::vector<uint8_t>& bytes = overlay.blocks().at(index);
      const auto count = static_cast<std::size_t>(
          std::min<uint64_t>(bytes.size(), overlay.length() - start));
      images.add_bytes(static_cast<format::FileKind>(i),
                       static_cast<uint32_t>(start), {bytes.data(), count});
    }
  }
  std::vector<uint8_t> bytes;
  if (images.empty()) {
    --sequence;
  } else {
    const auto record = images.finish();
    bytes.assign(record.begin(), record.end());
  }
  format::LogRecordBuilder mark;
  mark.begin(judgement.generation, ++sequence);
  mark.add_state(format::EntryKind::kTargetState,
                 format::encode_state(judgement.after));
  const auto record = mark.finish();
  bytes.insert(bytes.end(), record.begin(), record.end());
  const auto at = static_cast<int32_t>(judgement.validBytes);
  const auto count = static_cast<int32_t>(bytes.size());
  const uint8_t nothing = 0;
  return files::file_seek(log, at, files::kSeekStart) == at &&
         files::file_write_long(log, bytes.data(), count) == count &&
         files::file_write(log, &nothing, 0) == 0 &&
         files::file_commit(log) == 0;
}

// Reserves the disk space the files reach once replayed, before anything
// is written: a disk without the room fails the open with nothing changed.
bool reserve_room(const ReplayFiles& files, const format::DatasetState& after) {
  const auto room = [](uint16_t file, uint32_t length) {
    return file == 0 || length == format::kNoFirstKeyFile ||
           files::file_reserve(file, length) == 0;
  };
  return room(files[format::FileKind::kData], after.dataLength) &&
         room(files[format::FileKind::kFirstKey], after.firstKeyLength) &&
         room(files[format::FileKind::kMap], after.mapLength);
}

// Replays the log onto the files; 0, or the code with its diagnostic.
int replay(uint16_t log_file, std::span<const uint8_t> log,
           const ReplayFiles& files) {
  std::vector<uint8_t> map;
  format::DiskFiles disk;
  if (!read_disk_files(files[format::FileKind::kData],
                       files[format::FileKind::kFirstKey],
                       files[format::FileKind::kMap], map, disk)) {
    codes::set_open_diagnostic(codes::kDiagLogReplay);
    return kOrdDiskError;
  }
  const format::LogJudgement judgement = format::judge_log(log, disk);
  if (judgement.verdict == format::LogVerdict::kNothingToReplay) return 0;
  if (judgement.verdict != format::LogVerdict::kReplay)
    return refuse(judgement.verdict);
  Overlays overlays;
  if (!replay_in_memory(log, files, overlays)) {
    codes::set_open_diagnostic(codes::kDiagLogReplay);
    return kOrdDiskError;
  }
  if (!reserve_room(files, judgement.after)) return write_failure();
  if (!judgement.hasTarget && !mark_target(log_file, judgement, overlays)) {
    return write_failure();
  }
  bool applied = true;
  for (std::size_t i = 0; i < overlays.size() && applied; ++i) {
    if (overlays[i]) {
      applied =
          write_overlay(files[static_cast<format::FileKind>(i)], *overlays[i]);
    }
  }
  if (!applied || !files.commit_all()) return write_failure();
  return 0;
}

}  // namespace

int recover_dataset(const files::DatasetNames& names) {
  const int exists = log_exists(names);
  if (exists != 1) {
    if (exists == 0) return 0;
    codes::set_open_diagnostic(codes::kDiagLogReplay);
    return kOrdDiskError;
  }
  {
    HeldFile log;
    std::vector<uint8_t> bytes;
    if (!log.open(names.journal, true)) {
      if (files::last_dos_error() == DOS_ERROR_STOPPED_ON_SYMLINK) {
        codes::set_open_diagnostic(codes::kDiagLogLinked);
        return kOrdDosError;
      }
      codes::set_open_diagnostic(codes::kDiagLogReplay);
      return kOrdDiskError;
    }
    if (!read_whole(log.get(), bytes)) {
      codes::set_open_diagnostic(codes::kDiagLogReplay);
      return kOrdDiskError;
    }
    ReplayFiles files;
    if (!files.open(names)) {
      codes::set_open_diagnostic(codes::kDiagLogReplay);
      return kOrdDiskError;
    }
    if (const int rc = replay(log.get(), bytes, files); rc != 0) return rc;
  }
  if (files::file_delete(names.journal) == -1 ||
      files::commit_directory_of(names.data) != 0) {
    codes::set_open_diagnostic(codes::kDiagLogReplay);
    return kOrdDiskError;
  }
  return 0;
}

int delete_log(const files::DatasetNames& names) {
  if (log_exists(names) == 0) return 0;
  return files::file_delete(names.journal) == -1 ? kOrdDosError : 0;
}

}  // namespace recmgr::pager
