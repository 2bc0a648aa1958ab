// recmgr/files/file_probes.cc - full names, existence and lock probes,
// drives and free space over the platform's file and DOS services. Part of
// the file layer.
#include "recmgr/files/file_probes.h"

#include <algorithm>
#include <array>

#include "platform/dos.h"
#include "recmgr/files/file_access.h"

namespace recmgr::files {

namespace {

// Errors of an exclusive open that still prove the file is there: access
// denied, sharing and lock violations, sharing buffer exceeded, network
// access denied, network request not accepted, file exists.
constexpr std::array<uint16_t, 7> kFileIsThere = {5, 32, 33, 36, 65, 71, 80};

// The length of the NUL-terminated text in `text`, or text.size() when it
// holds no NUL.
std::size_t bounded_length(std::span<const char> text) {
  return static_cast<std::size_t>(std::find(text.begin(), text.end(), '\0') -
                                  text.begin());
}

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The directory that holds `path` (a name without '/' is in the current
// directory, "."), NUL-terminated in `out`; false when `path` does not fit.
bool directory_of(const char* path, std::array<char, ORDX_PATH_MAX>& out) {
  out.fill('\0');
  const char* end = std::find(path, path + out.size(), '\0');
  if (end == path + out.size()) return false;  // no room for the NUL
  const char* last_slash = nullptr;
  for (const char* p = path; p != end; ++p) {
    if (*p == '/') last_slash = p;
  }
  if (last_slash == nullptr) {
    out[0] = '.';
  } else if (last_slash == path) {
    out[0] = '/';
  } else {
    std::copy(path, last_slash, out.begin());
  }
  return true;
}

}  // namespace

int full_path_of(const char* name, std::span<char> out) {
  std::fill(out.begin(), out.end(), '\0');
  OFSTRUCT work{};
  if (out.empty() || OpenFile(name, &work, OF_PARSE) == HFILE_ERROR) return 0;
  const std::size_t n = bounded_length(work.szPathName);
  if (n == 0 || n >= out.size()) return 0;
  std::copy_n(work.szPathName, n, out.begin());
  return 1;
}

int file_exists_probe(const char* path) {
  const HFILE file = file_open(path, kOpenExclusive);
  if (file != HFILE_ERROR) {
    file_close(file);
    return 0;
  }
  const uint16_t error = last_dos_error();
  if (std::find(kFileIsThere.begin(), kFileIsThere.end(), error) !=
      kFileIsThere.end()) {
    return 0;
  }
  return error;
}

int lock_support_probe(const char* path) {
  OFSTRUCT work{};
  const HFILE file = OpenFile(path, &work, kOpenProbe);
  if (file == HFILE_ERROR) return kLockProbeNoAccess;
  const auto handle = static_cast<uint16_t>(file);
  const uint16_t error = region_lock(handle, 0, 0, 0, 1, 0);
  int result = kLockProbeBusy;
  if (error == 0) {
    region_lock(handle, 0, 0, 0, 1, 1);
    result = kLockProbeWorks;
  } else if (error == DOS_ERROR_INVALID_FUNCTION) {
    result =
        DosIsHandleRemote(file) == 1 ? kLockProbeNoAccess : kLockProbeNoLocking;
  }
  _lclose(file);
  return result;
}

uint16_t region_lock(uint16_t file, uint16_t offset_high, uint16_t offset_low,
                     uint16_t length_high, uint16_t length_low,
                     uint16_t operation) {
  const uint32_t offset = (uint32_t{offset_high} << 16) | offset_low;
  const uint32_t length = (uint32_t{length_high} << 16) | length_low;
  return DosLockRegion(file, offset, length, operation);
}

int file_drive_number(HFILE file, const char* path) {
  if (path != nullptr && is_ascii_letter(path[0]) && path[1] == ':') {
    const char letter = static_cast<char>(path[0] & ~0x20);  // to upper case
    return letter - 0x40;
  }
  if (file == 0 || DosIsHandleRemote(file) == -1) return -1;
  return kDefaultDrive;
}

uint32_t free_space_of(const char* path) {
  std::array<char, ORDX_PATH_MAX> directory{};
  if (!directory_of(path, directory)) return 0;
  return DosFreeSpace(directory.data());
}

NameState look_at_name(const char* path) {
  const HFILE file = file_open_no_follow(path, kOpenProbe);
  if (file == HFILE_ERROR) {
    const uint16_t error = last_dos_error();
    if (is_missing(error)) return {NameState::kMissing};
    if (error == DOS_ERROR_STOPPED_ON_SYMLINK) return {NameState::kLink};
    return {NameState::kUnreadable};
  }
  NameState state{NameState::kFile};
  state.length = file_seek(file, 0, kSeekEnd);
  (void)file_close(file);
  return state;
}

int commit_directory_of(const char* path) {
  std::array<char, ORDX_PATH_MAX> directory{};
  if (!directory_of(path, directory)) {
    DosSetExtendedError(DOS_ERROR_PATH_NOT_FOUND);
    return -1;
  }
  return DosCommitDirectory(directory.data()) == 0 ? 0 : -1;
}

}  // namespace recmgr::files
