// recmgr/format/file_overlay.cc - a log's changes to one file, in memory.
// Part of the format layer.
#include "recmgr/format/file_overlay.h"

#include <algorithm>

namespace recmgr::format {

// The block is zeroed first, and only the part below the valid disk limit is read. With disk
// length 10000, block 2 starts at 8192: 1808 bytes come from the disk and the last 2288 stay zero.
// A block wholly past the limit returns true without touching the disk.
bool FileOverlay::base_block(uint64_t index, std::span<uint8_t> block,
                             const DiskRead& disk) const {
  std::fill(block.begin(), block.end(), uint8_t{0});
  const uint64_t start = index * kBlock;
  const uint64_t from_disk = std::min(valid_from_disk_, disk_length_);
  if (start >= from_disk) return true;
  const auto count =
      static_cast<std::size_t>(std::min<uint64_t>(kBlock, from_disk - start));
  return disk(start, block.first(count));
}

void FileOverlay::set_length(uint64_t length) {
  // Only a shrink zeroes held bytes at and after the new length. The cut at 5000 clears block 1
  // from offset 904, and every later block from 0. Lowering valid_from_disk_ makes unheld blocks
  // past the cut read as zero too; growing only moves length_.
  if (length < length_) {
    for (auto it = blocks_.lower_bound(length / kBlock); it != blocks_.end();
         ++it) {
      const uint64_t start = it->first * kBlock;
      const uint64_t from = std::max(length, start) - start;
      std::fill(it->second.begin() + static_cast<std::ptrdiff_t>(from),
                it->second.end(), uint8_t{0});
    }
    valid_from_disk_ = std::min(valid_from_disk_, length);
  }
  length_ = length;
}

bool FileOverlay::write(uint64_t offset, std::span<const uint8_t> bytes,
                        const DiskRead& disk) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const uint64_t at = offset + done;
    const uint64_t index = at / kBlock;
    auto [it, made] = blocks_.try_emplace(index);
    // A new block is first filled with the file's current bytes, so the parts this write does not
    // cover keep their earlier contents.
    if (made) {
      it->second.resize(kBlock);
      if (!base_block(index, it->second, disk)) return false;
    }
    const auto within = static_cast<std::size_t>(at % kBlock);
    // A write is split at block edges. 200 bytes at 4000 become 96 bytes into block 0 at 4000,
    // then 104 bytes into block 1 at 0.
    const std::size_t n = std::min(bytes.size() - done, kBlock - within);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(done), n,
                it->second.begin() + static_cast<std::ptrdiff_t>(within));
    done += n;
  }
  // A write only lengthens the file; a shorter write inside it leaves length_ alone.
  length_ = std::max(length_, offset + bytes.size());
  return true;
}

bool FileOverlay::apply(const LogEntry& entry, const DiskRead& disk) {
  switch (entry.kind) {
    case EntryKind::kBytes:
      return write(entry.offset, entry.bytes, disk);
    case EntryKind::kLength:
      // A length entry carries the new length in its offset field.
      set_length(entry.offset);
      return true;
    case EntryKind::kMove:
      return move(move_of(entry), disk);
    case EntryKind::kBaseState:
    case EntryKind::kTargetState:
      return true;
  }
  // A kind outside the enum is passed over as a change of nothing.
  return true;
}

bool FileOverlay::move(const LogMove& move, const DiskRead& disk) {
  if (move.length == 0) return true;
  // The source is copied out whole before any byte is written. Overlapping ranges thus move their
  // earlier bytes, and source bytes past the end move as zeros.
  std::vector<uint8_t> moved(move.length);
  if (!read_padded(move.source, moved, disk) ||
      !write(move.destination, moved, disk)) {
    return false;
  }
  // Every block the destination touches is recorded. 200 bytes at 4000 mark blocks 0 and 1.
  const uint64_t first = move.destination / kBlock;
  const uint64_t last = (uint64_t{move.destination} + move.length - 1) / kBlock;
  for (uint64_t index = first; index <= last; ++index) moved_.insert(index);
  return true;
}

bool FileOverlay::read_padded(uint64_t offset, std::span<uint8_t> out,
                              const DiskRead& disk) const {
  std::fill(out.begin(), out.end(), uint8_t{0});
  if (offset >= length_) return true;
  const auto inside = static_cast<std::size_t>(
      std::min<uint64_t>(out.size(), length_ - offset));
  return read(offset, out.first(inside), disk);
}

bool FileOverlay::read(uint64_t offset, std::span<uint8_t> out,
                       const DiskRead& disk) const {
  // The bound is tested as a subtraction, so offset plus size cannot overflow. A read that would
  // pass length_ fails outright rather than being cut short.
  if (offset > length_ || out.size() > length_ - offset) return false;
  std::vector<uint8_t> scratch(kBlock);
  std::size_t done = 0;
  while (done < out.size()) {
    const uint64_t at = offset + done;
    const uint64_t index = at / kBlock;
    const auto within = static_cast<std::size_t>(at % kBlock);
    const std::size_t n = std::min(out.size() - done, kBlock - within);
    const auto it = blocks_.find(index);
    // A held block wins over the disk. An absent one is rebuilt into scratch each time it is read.
    if (it == blocks_.end() && !base_block(index, scratch, disk)) return false;
    const std::vector<uint8_t>& block =
        it == blocks_.end() ? scratch : it->second;
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(within), n,
                out.begin() + static_cast<std::ptrdiff_t>(done));
    done += n;
  }
  return true;
}

}  // namespace recmgr::format
