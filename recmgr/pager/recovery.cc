// recmgr/pager/recovery.cc - replaying a dataset's log at open. Part of the
// pager.
#include "recmgr/pager/recovery.h"

#include <array>
#include <vector>

#include "recmgr/codes/open_diagnostic.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/files/file_access.h"
#include "recmgr/files/file_probes.h"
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

// Applies one entry to its file.
bool apply_entry(const ReplayFiles& replay, const format::LogEntry& entry) {
  const uint16_t file = replay[entry.file];
  if (file == 0) return true;  // no first-key file: the open decides
  if (entry.kind == format::EntryKind::kBaseState ||
      entry.kind == format::EntryKind::kTargetState) {
    return true;
  }
  if (entry.kind == format::EntryKind::kBytes && entry.bytes.empty())
    return true;
  const auto offset = static_cast<int32_t>(entry.offset);
  if (entry.offset > INT32_MAX ||
      files::file_seek(file, offset, files::kSeekStart) != offset) {
    return false;
  }
  const auto count = static_cast<int32_t>(entry.bytes.size());
  return files::file_write_long(file, entry.bytes.data(), count) == count;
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

// Appends to the log the mark of the state the replay takes the files to,
// after its whole records (a torn tail is cut), and forces it: a crash in
// the middle of the replay then leaves files the next open knows.
bool mark_target(uint16_t log, const format::LogJudgement& judgement) {
  format::LogRecordBuilder mark;
  mark.begin(judgement.generation,
             static_cast<uint32_t>(judgement.records + 1));
  mark.add_state(format::EntryKind::kTargetState,
                 format::encode_state(judgement.after));
  const auto bytes = mark.finish();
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
  if (!reserve_room(files, judgement.after)) return write_failure();
  if (!judgement.hasTarget && !mark_target(log_file, judgement)) {
    return write_failure();
  }
  bool applied = true;
  (void)format::read_log(log, [&](const format::LogEntry& entry) {
    applied = applied && apply_entry(files, entry);
    return applied;
  });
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
