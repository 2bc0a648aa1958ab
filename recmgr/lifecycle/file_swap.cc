// recmgr/lifecycle/file_swap.cc - the swap record written and obeyed, and
// the new files of a compaction removed. Part of the dataset lifecycle.
#include "recmgr/lifecycle/file_swap.h"

#include <array>
#include <cstdint>

#include "platform/dos.h"
#include "recmgr/codes/open_diagnostic.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/files/file_access.h"
#include "recmgr/files/file_probes.h"

namespace recmgr::lifecycle {

namespace {

using codes::set_open_diagnostic;

// Deletes `path` when something is there. False when it stays.
bool delete_if_there(const char* path) {
  if (files::file_delete(path) != -1) return true;
  return files::is_missing(files::last_dos_error());
}

// The new files beside the dataset and the dataset's own, pair by pair.
struct RenamePair {
  const char* from;
  const char* to;
  uint32_t length;
};

std::array<RenamePair, 3> rename_pairs(const files::DatasetNames& names,
                                       const files::SwapNames& swap,
                                       const format::SwapRecord& record) {
  return {{{swap.data, names.data, record.dataLength},
           {swap.index, names.index, record.indexLength},
           {swap.map, names.map, record.mapLength}}};
}

// A failure of the renames: the record stays for the next open.
int unfinished() {
  set_open_diagnostic(codes::kDiagSwapFailed);
  return kOrdDosError;
}

// Checks every new file still there against the record before any is
// renamed, so that a refusal changes nothing.
int check_new_files(const std::array<RenamePair, 3>& pairs) {
  for (const RenamePair& pair : pairs) {
    const files::NameState state = files::look_at_name(pair.from);
    switch (state.kind) {
      case files::NameState::kMissing:
        break;  // renamed before a crash
      case files::NameState::kLink:
        set_open_diagnostic(codes::kDiagSwapLinked);
        return kOrdDosError;
      case files::NameState::kUnreadable:
        return unfinished();
      case files::NameState::kFile:
        if (state.length != int64_t{pair.length}) {
          set_open_diagnostic(codes::kDiagSwapMismatch);
          return kOrdBadFile;
        }
        break;
    }
  }
  return 0;
}

// The renames, under a whole record.
int roll_forward(const files::DatasetNames& names, const files::SwapNames& swap,
                 const format::SwapRecord& record) {
  const auto pairs = rename_pairs(names, swap, record);
  if (const int rc = check_new_files(pairs); rc != 0) return rc;
  for (const RenamePair& pair : pairs) {
    if (files::file_rename(pair.from, pair.to) != 0 &&
        !files::is_missing(files::last_dos_error())) {
      return unfinished();
    }
  }
  // The renames must last before the record that asks for them goes.
  if (files::commit_directory_of(names.data) != 0) return unfinished();
  if (!delete_if_there(swap.record)) return unfinished();
  if (files::commit_directory_of(names.data) != 0) return unfinished();
  return 0;
}

// Deletes a record and the new files without looking at them.
bool delete_swap_files(const files::SwapNames& swap) {
  bool all = delete_if_there(swap.record);
  for (const char* path : {swap.data, swap.index, swap.map}) {
    all = delete_if_there(path) && all;
  }
  return all;
}

// Reads the record at `path` (never through a link). Returns 0 with
// `whole` telling whether it commits anything, or a failure (with the
// open diagnostic set) and `present` false when there is none.
int read_record(const char* path, bool& present, bool& whole,
                format::SwapRecord& record) {
  present = false;
  whole = false;
  const HFILE file = files::file_open_no_follow(path, files::kOpenProbe);
  if (file == HFILE_ERROR) {
    const uint16_t error = files::last_dos_error();
    if (files::is_missing(error)) return 0;
    if (error == DOS_ERROR_STOPPED_ON_SYMLINK) {
      set_open_diagnostic(codes::kDiagSwapLinked);
      return kOrdDosError;
    }
    set_open_diagnostic(codes::kDiagSwapFailed);
    return kOrdDiskError;
  }
  present = true;
  // One byte more than a record holds: a longer file is no record.
  std::array<uint8_t, format::kSwapRecordSize + 1> bytes{};
  const int got =
      files::file_read(file, bytes.data(), static_cast<uint16_t>(bytes.size()));
  (void)files::file_close(file);
  if (got < 0) {
    set_open_diagnostic(codes::kDiagSwapFailed);
    return kOrdDiskError;
  }
  whole = format::decode_swap_record(
      std::span<const uint8_t>(bytes).first(static_cast<std::size_t>(got)),
      record);
  return 0;
}

// Writes the record into the new file `path` and forces it. Returns 0, or
// 11, 13 or 14 (see commit_file_swap); `made` tells whether the file
// exists now.
int write_record(const char* path, const format::SwapRecord& record,
                 bool& made) {
  made = false;
  const HFILE file = files::file_create_new(path);
  if (file == HFILE_ERROR) return kOrdDosError;
  made = true;
  std::array<uint8_t, format::kSwapRecordSize> bytes{};
  (void)format::encode_swap_record(record, bytes);
  int rc = 0;
  if (files::file_write(file, bytes.data(),
                        static_cast<uint16_t>(bytes.size())) !=
      static_cast<int>(bytes.size())) {
    rc = files::last_dos_error() == DOS_ERROR_HANDLE_DISK_FULL ? kOrdDiskFull
                                                               : kOrdDiskError;
  } else if (files::file_commit(file) != 0) {
    rc = kOrdDiskError;
  }
  (void)files::file_close(file);
  return rc;
}

}  // namespace

int finish_file_swap(const files::DatasetNames& names) {
  files::SwapNames swap;
  if (files::derive_swap_names(names, swap) != 0) return kOrdDosError;
  bool present = false;
  bool whole = false;
  format::SwapRecord record;
  if (const int rc = read_record(swap.record, present, whole, record);
      rc != 0 || !present) {
    return rc;
  }
  if (whole) return roll_forward(names, swap, record);
  // Cut short before the commit point: the dataset's files are whole.
  if (!delete_if_there(swap.record) ||
      files::commit_directory_of(names.data) != 0) {
    return unfinished();
  }
  (void)delete_swap_files(swap);
  return 0;
}

int commit_file_swap(const files::DatasetNames& names,
                     const format::SwapRecord& record, bool& committed) {
  committed = false;
  files::SwapNames swap;
  if (files::derive_swap_names(names, swap) != 0) return kOrdDosError;
  bool made = false;
  int rc = write_record(swap.record, record, made);
  if (rc == 0 && files::commit_directory_of(names.data) != 0) {
    rc = kOrdDosError;
  }
  if (rc != 0) {
    // A record that may have reached the disk whole and cannot be taken
    // back commits the swap at the next open: its new files must stay.
    committed = made && !delete_if_there(swap.record);
    return rc;
  }
  committed = true;
  return roll_forward(names, swap, record);
}

int remove_new_files(const files::SwapNames& swap) {
  const std::array<const char*, 3> paths = {swap.data, swap.index, swap.map};
  for (const char* path : paths) {
    if (files::look_at_name(path).kind == files::NameState::kLink) {
      DosSetExtendedError(DOS_ERROR_STOPPED_ON_SYMLINK);
      return kOrdDosError;
    }
  }
  for (const char* path : paths) {
    if (!delete_if_there(path)) return kOrdDosError;
  }
  return 0;
}

int discard_file_swap(const files::DatasetNames& names) {
  files::SwapNames swap;
  if (files::derive_swap_names(names, swap) != 0) return kOrdDosError;
  return delete_swap_files(swap) ? 0 : kOrdDosError;
}

}  // namespace recmgr::lifecycle
