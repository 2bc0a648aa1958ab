// recmgr/check/read_file.h - a dataset file opened read only, deny none,
// for reading at offsets. Part of the structural checker; used by the
// dataset reader and the check.
#ifndef ORDX_RECMGR_CHECK_READ_FILE_H
#define ORDX_RECMGR_CHECK_READ_FILE_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "recmgr/format/file_overlay.h"

namespace recmgr::check {

// A file opened through the file layer; closed with the object.
class ReadFile {
 public:
  ReadFile() = default;
  ~ReadFile();
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;

  // Opens `path`. False when it cannot be opened; `missing` then says
  // whether it does not exist at all.
  bool open(const std::string& path, bool& missing);
  bool is_open() const { return handle_ != 0; }
  // The length, and the bytes, as the overlay leaves them when there is
  // one (the file on the disk is never written).
  uint64_t length() const { return overlay_ ? overlay_->length() : length_; }
  // Reads out.size() bytes at `offset`; false on a failure or short read.
  bool read_at(uint64_t offset, std::span<uint8_t> out);

  // Reads the file as it is on the disk, whatever the overlay.
  bool read_disk(uint64_t offset, std::span<uint8_t> out) const;
  uint64_t disk_length() const { return length_; }
  // Starts an overlay over the file's bytes (the file must be open); null
  // ends it.
  format::FileOverlay* start_overlay();
  void end_overlay() { overlay_.reset(); }

 private:
  uint16_t handle_ = 0;
  uint64_t length_ = 0;
  std::unique_ptr<format::FileOverlay> overlay_;
};

// Whether a dataset file can be read now.
enum class FileState {
  kReadable,
  kMissing,  // it does not exist
  kHeld,     // another program holds it (the dataset is open there)
  kUnreadable,
};

// Opens `path` read only, deny none, and closes it again.
FileState probe_file(const std::string& path);

}  // namespace recmgr::check

#endif  // ORDX_RECMGR_CHECK_READ_FILE_H
