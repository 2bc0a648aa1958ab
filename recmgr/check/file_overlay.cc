// recmgr/check/file_overlay.cc - a log's changes to one file, in memory.
// Part of the structural checker.
#include "recmgr/check/file_overlay.h"

#include <algorithm>

namespace recmgr::check {

// Keeps a log's writes to one file as whole kBlock-byte blocks in blocks_, keyed by block index.
// base_block fills a block with zeros, then the disk's bytes below both disk_length_ and
// valid_from_disk_. write builds each touched block that way and copies its part in: 10 bytes at
// 4090 put 6 at the end of block 0 and 4 at the start of block 1, with length_ at least 4100. A
// shrinking set_length zeroes cached blocks past the new length and lowers valid_from_disk_, so
// cut bytes read as zero after regrowth. read refuses ranges past length_ and builds uncached
// blocks in a scratch buffer.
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
    if (made) {
      it->second.resize(kBlock);
      if (!base_block(index, it->second, disk)) return false;
    }
    const auto within = static_cast<std::size_t>(at % kBlock);
    const std::size_t n = std::min(bytes.size() - done, kBlock - within);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(done), n,
                it->second.begin() + static_cast<std::ptrdiff_t>(within));
    done += n;
  }
  length_ = std::max(length_, offset + bytes.size());
  return true;
}

bool FileOverlay::read(uint64_t offset, std::span<uint8_t> out,
                       const DiskRead& disk) const {
  if (offset > length_ || out.size() > length_ - offset) return false;
  std::vector<uint8_t> scratch(kBlock);
  std::size_t done = 0;
  while (done < out.size()) {
    const uint64_t at = offset + done;
    const uint64_t index = at / kBlock;
    const auto within = static_cast<std::size_t>(at % kBlock);
    const std::size_t n = std::min(out.size() - done, kBlock - within);
    const auto it = blocks_.find(index);
    if (it == blocks_.end() && !base_block(index, scratch, disk)) return false;
    const std::vector<uint8_t>& block =
        it == blocks_.end() ? scratch : it->second;
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(within), n,
                out.begin() + static_cast<std::ptrdiff_t>(done));
    done += n;
  }
  return true;
}

}  // namespace recmgr::check
