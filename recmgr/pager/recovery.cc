// recmgr/pager/recovery.cc - replaying a dataset's log at open. Part of the
// pager.
#include "recmgr/pager/recovery.h"

#include <array>
#include <vector>

#include "recmgr/codes/return_codes.h"
#include "recmgr/files/file_access.h"
#include "recmgr/files/file_probes.h"
#include "recmgr/pager/log_format.h"

namespace recmgr::pager {

namespace {

constexpr int kDosFileNotFound = 2;
constexpr int kDosPathNotFound = 3;

// The dataset's three files, opened for the replay and closed after it.
class ReplayFiles {
 public:
  ReplayFiles() = default;
  ~ReplayFiles() {
    for (const uint16_t file : files_) {
      if (file != 0) (void)files::file_close(file);
    }
  }
  ReplayFiles(const ReplayFiles&) = delete;
  ReplayFiles& operator=(const ReplayFiles&) = delete;

  // Opens the data and map files and the first-key file when it exists.
  // False when one cannot be opened; a first-key file that is not there is
  // no failure (the open decides), one that is there must take its entries.
  bool open(const files::DatasetNames& names) {
    files_[0] = open_one(names.data);
    files_[1] = open_one(names.index);
    const uint16_t index_error = files_[1] == 0 ? files::last_dos_error() : 0;
    files_[2] = open_one(names.map);
    const bool index_missing =
        index_error == kDosFileNotFound || index_error == kDosPathNotFound;
    return files_[0] != 0 && files_[2] != 0 &&
           (files_[1] != 0 || index_missing);
  }

  uint16_t operator[](FileKind kind) const {
    return files_[static_cast<std::size_t>(kind)];
  }

  bool commit_all() const {
    for (const uint16_t file : files_) {
      if (file != 0 && files::file_commit(file) != 0) return false;
    }
    return true;
  }

 private:
  static uint16_t open_one(const char* path) {
    const HFILE file = files::file_open_held(path, files::kOpenExclusive);
    return file == HFILE_ERROR ? 0 : static_cast<uint16_t>(file);
  }

  std::array<uint16_t, kFileKinds> files_{};
};

// Reads the whole log at `path`; false when it cannot be read.
bool read_whole(const char* path, std::vector<uint8_t>& bytes) {
  const HFILE file = files::file_open_held(path, files::kOpenExclusive);
  if (file == HFILE_ERROR) return false;
  const int32_t size = files::file_seek(file, 0, files::kSeekEnd);
  bool ok = size >= 0 && files::file_seek(file, 0, files::kSeekStart) == 0;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(size));
    ok = files::file_read_long(file, bytes.data(), size) == size;
  }
  (void)files::file_close(file);
  return ok;
}

// Applies one entry to its file.
bool apply_entry(const ReplayFiles& replay, const LogEntry& entry) {
  const uint16_t file = replay[entry.file];
  if (file == 0) return true;  // no first-key file: the open decides
  if (entry.kind == EntryKind::kBytes && entry.bytes.empty()) return true;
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
  return probe == kDosFileNotFound || probe == kDosPathNotFound ? 0 : -1;
}

}  // namespace

int recover_dataset(const files::DatasetNames& names) {
  const int exists = log_exists(names);
  if (exists != 1) return exists == 0 ? 0 : kOrdDiskError;
  std::vector<uint8_t> log;
  if (!read_whole(names.journal, log)) return kOrdDiskError;
  {
    ReplayFiles replay;
    if (!replay.open(names)) return kOrdDiskError;
    bool applied = true;
    (void)read_log(log, [&](const LogEntry& entry) {
      applied = applied && apply_entry(replay, entry);
      return applied;
    });
    if (!applied || !replay.commit_all()) return kOrdDiskError;
  }
  if (files::file_delete(names.journal) == -1) return kOrdDiskError;
  return files::commit_directory_of(names.data) == 0 ? 0 : kOrdDiskError;
}

int delete_log(const files::DatasetNames& names) {
  if (log_exists(names) == 0) return 0;
  return files::file_delete(names.journal) == -1 ? kOrdDosError : 0;
}

}  // namespace recmgr::pager
