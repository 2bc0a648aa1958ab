// recmgr/check/read_file.cc - reading a dataset's files for the check, the
// key order and key display. Part of the structural checker.
#include <algorithm>
#include <cstdio>

#include "recmgr/check/check_internal.h"
#include "recmgr/files/file_access.h"

namespace recmgr::check {

namespace {

// The largest single read.
constexpr std::size_t kReadChunk = 32768;
// show_key prints at most this many bytes of a key and then adds "...", so a 50-byte key shows its
// first 40 bytes followed by "...".
constexpr std::size_t kShownKeyBytes = 40;

}  // namespace

// A handle of 0 means the file was never opened, so only a handle that open() stored is closed
// here.
ReadFile::~ReadFile() {
  if (handle_ != 0) (void)files::file_close(handle_);
}

bool ReadFile::open(const std::string& path, bool& missing) {
  missing = false;
  // On failure the DOS error is read straight away, before any other file call can replace it, so
  // that `missing` can be told apart from other errors.
  const HFILE file = files::file_open(path.c_str(), files::kOpenProbe);
  if (file == HFILE_ERROR) {
    const uint16_t error = files::last_dos_error();
    missing = files::is_missing(error);
    return false;
  }
  handle_ = static_cast<uint16_t>(file);
  // The length comes from seeking to the end. A negative result gives a length of 0 and a false
  // return.
  const int32_t end = files::file_seek(handle_, 0, files::kSeekEnd);
  length_ = end < 0 ? 0 : static_cast<uint64_t>(end);
  return end >= 0;
}

format::FileOverlay* ReadFile::start_overlay() {
  if (handle_ == 0) return nullptr;
  // A new overlay replaces any earlier one and starts from the length on the disk.
  overlay_ = std::make_unique<format::FileOverlay>(length_);
  return overlay_.get();
}

bool ReadFile::read_at(uint64_t offset, std::span<uint8_t> out) {
  if (!overlay_) return read_disk(offset, out);
  // Bytes the overlay does not hold are read through read_disk, so a read can mix overlaid bytes
  // with bytes from the disk.
  return overlay_->read(offset, out,
                        [this](uint64_t at, std::span<uint8_t> bytes) {
                          return read_disk(at, bytes);
                        });
}

bool ReadFile::read_disk(uint64_t offset, std::span<uint8_t> out) const {
  // The seek takes a signed 32-bit offset, so a larger offset is refused before the cast.
  if (handle_ == 0 || offset > INT32_MAX) return false;
  const auto at = static_cast<int32_t>(offset);
  if (files::file_seek(handle_, at, files::kSeekStart) != at) return false;
  while (!out.empty()) {
    // Each read is at most 32768 bytes, so the count fits the 16-bit read size. For example, 70000
    // bytes are read as 32768, 32768 and 4464.
    const std::size_t n = std::min(out.size(), kReadChunk);
    if (files::file_read(handle_, out.data(), static_cast<uint16_t>(n)) !=
        static_cast<int>(n)) {
      return false;
    }
    out = out.subspan(n);
  }
  return true;
}

FileState probe_file(const std::string& path) {
  const HFILE file = files::file_open(path.c_str(), files::kOpenProbe);
  if (file != HFILE_ERROR) {
    (void)files::file_close(file);
    return FileState::kReadable;
  }
  const uint16_t error = files::last_dos_error();
  if (files::is_missing(error)) {
    return FileState::kMissing;
  }
  // Another program holds the file deny-all.
  return error == DOS_ERROR_SHARING_VIOLATION ? FileState::kHeld
                                              : FileState::kUnreadable;
}

std::string show_key(std::span<const uint8_t> key) {
  std::string text;
  for (std::size_t i = 0; i < key.size() && i < kShownKeyBytes; ++i) {
    const uint8_t b = key[i];
    // A backslash is escaped as well, so a shown "\x" always starts an escape. The byte 0x5C shows
    // as \x5C and the byte 0x07 as \x07.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      text.push_back(static_cast<char>(b));
    } else {
      char escaped[8];
      (void)std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
      text += escaped;
    }
  }
  if (key.size() > kShownKeyBytes) text += "...";
  return text;
}

}  // namespace recmgr::check
