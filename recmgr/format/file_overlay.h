// recmgr/format/file_overlay.h - the changes a log holds for one file,
// applied in memory over the file's bytes on the disk, so that a reader
// sees the file as a replay of the log leaves it before anything is
// written. Part of the format layer: the checker reads a crashed dataset
// through it, and the open's replay builds the files' new bytes in it.
#ifndef ORDX_RECMGR_FORMAT_FILE_OVERLAY_H
#define ORDX_RECMGR_FORMAT_FILE_OVERLAY_H

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "recmgr/format/log_format.h"

namespace recmgr::format {

// Reads bytes of the file on the disk; false on a failure or short read.
using DiskRead = std::function<bool(uint64_t, std::span<uint8_t>)>;

class FileOverlay {
 public:
  static constexpr uint64_t kBlock = 4096;

  explicit FileOverlay(uint64_t disk_length)
      : disk_length_(disk_length),
        valid_from_disk_(disk_length),
        length_(disk_length) {}

  // Applies a bytes, length or move entry of this file (state entries
  // change nothing). False when a read of the disk fails.
  [[nodiscard]] bool apply(const LogEntry& entry, const DiskRead& disk);

  // A length entry: bytes cut off read as zero if the file grows again.
  void set_length(uint64_t length);
  // A bytes entry; the blocks it touches are read from the disk first.
  // False when such a read fails.
  [[nodiscard]] bool write(uint64_t offset, std::span<const uint8_t> bytes,
                           const DiskRead& disk);
  // A move entry; the blocks it writes into are remembered (moved_blocks).
  [[nodiscard]] bool move(const LogMove& move, const DiskRead& disk);

  uint64_t length() const { return length_; }
  // Reads out.size() bytes at `offset` as the log leaves them; false past
  // the end or when a read of the disk fails.
  [[nodiscard]] bool read(uint64_t offset, std::span<uint8_t> out,
                          const DiskRead& disk) const;

  // Where bytes that no block holds stop coming from the disk: from here
  // on they read as zero (the file was cut there).
  uint64_t valid_from_disk() const {
    return std::min(valid_from_disk_, disk_length_);
  }
  // The changed blocks, by index, each kBlock bytes (zero past the end).
  const std::map<uint64_t, std::vector<uint8_t>>& blocks() const {
    return blocks_;
  }
  // The blocks a move wrote into.
  const std::set<uint64_t>& moved_blocks() const { return moved_; }

 private:
  // Fills `block` (kBlock bytes) with the file's bytes at block `index`
  // as they stand before the entries not yet applied.
  [[nodiscard]] bool base_block(uint64_t index, std::span<uint8_t> block,
                                const DiskRead& disk) const;
  // Reads like read, but bytes past the end read as zero.
  [[nodiscard]] bool read_padded(uint64_t offset, std::span<uint8_t> out,
                                 const DiskRead& disk) const;

  uint64_t disk_length_;
  uint64_t valid_from_disk_;  // absent bytes from here on read as zero
  uint64_t length_;
  std::map<uint64_t, std::vector<uint8_t>> blocks_;  // changed blocks
  std::set<uint64_t> moved_;
};

}  // namespace recmgr::format

#endif  // ORDX_RECMGR_FORMAT_FILE_OVERLAY_H
