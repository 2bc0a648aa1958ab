// recmgr/check/file_overlay.h - the changes a log holds for one file,
// applied in memory over the file's bytes on the disk, so that a reader
// sees the file as a replay of the log would leave it, and nothing is
// written. Part of the structural checker.
#ifndef ORDX_RECMGR_CHECK_FILE_OVERLAY_H
#define ORDX_RECMGR_CHECK_FILE_OVERLAY_H

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

namespace recmgr::check {

// Reads bytes of the file on the disk; false on a failure or short read.
using DiskRead = std::function<bool(uint64_t, std::span<uint8_t>)>;

class FileOverlay {
 public:
  explicit FileOverlay(uint64_t disk_length)
      : disk_length_(disk_length),
        valid_from_disk_(disk_length),
        length_(disk_length) {}

  // A length entry: bytes cut off read as zero if the file grows again.
  void set_length(uint64_t length);
  // A bytes entry; the blocks it touches are read from the disk first.
  // False when such a read fails.
  [[nodiscard]] bool write(uint64_t offset, std::span<const uint8_t> bytes,
                           const DiskRead& disk);

  uint64_t length() const { return length_; }
  // Reads out.size() bytes at `offset` as the log leaves them; false past
  // the end or when a read of the disk fails.
  [[nodiscard]] bool read(uint64_t offset, std::span<uint8_t> out,
                          const DiskRead& disk) const;

 private:
  static constexpr uint64_t kBlock = 4096;

  // Fills `block` (kBlock bytes) with the file's bytes at block `index`
  // as they stand before the entries not yet applied.
  [[nodiscard]] bool base_block(uint64_t index, std::span<uint8_t> block,
                                const DiskRead& disk) const;

  uint64_t disk_length_;
  uint64_t valid_from_disk_;  // absent bytes from here on read as zero
  uint64_t length_;
  std::map<uint64_t, std::vector<uint8_t>> blocks_;  // changed blocks
};

}  // namespace recmgr::check

#endif  // ORDX_RECMGR_CHECK_FILE_OVERLAY_H
