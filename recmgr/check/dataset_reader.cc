// recmgr/check/dataset_reader.cc - opening a closed dataset's files and
// reading them by their formats. Part of the structural checker.
#include "recmgr/check/dataset_reader.h"

#include <algorithm>

#include "recmgr/check/pending_log.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/map_format.h"

namespace recmgr::check {

namespace {

// The most of the map file read: the header and the largest map.
constexpr uint64_t kLargestMapFile =
    format::kHeaderSize + format::map_bytes(format::kMaxPageSlots);

}  // namespace

// Opens a closed dataset's map, data and first-key files read only, keeping failures in the order
// found. An empty first-key path sets index_missing_ with no failure; a failed open takes the flag
// from open and records a failure. With map and data open, the journal goes to apply_pending_log
// with all three files before any read, its result ignored. The map file is then read from offset
// 0, at most the header and largest page map. read_page and read_slot refuse page 0 and read at
// (page - 1) times the buffer size in 64 bits, so page 3 of 4096-byte pages starts at 8192.
DatasetReader::DatasetReader(const DatasetFiles& files) {
  bool missing = false;
  const bool map_open = map_.open(files.map, missing);
  if (!data_.open(files.data, missing)) {
    failures_.push_back("data file " + files.data + " cannot be read");
  }
  if (files.index.empty()) {
    index_missing_ = true;
  } else if (!index_.open(files.index, missing)) {
    index_missing_ = missing;
    failures_.push_back("first-key file " + files.index +
                        (missing ? " does not exist" : " cannot be read"));
  }
  if (map_open && data_.is_open()) {
    (void)apply_pending_log(files.journal, data_, index_, map_);
  }
  if (map_open) {
    map_bytes_.resize(std::min(map_.length(), kLargestMapFile));
    map_read_ = map_.read_at(0, map_bytes_);
  }
  if (!map_read_) {
    map_bytes_.clear();
    failures_.push_back("map file " + files.map + " cannot be read");
  }
}

bool DatasetReader::read_page(uint32_t page, std::span<uint8_t> image) {
  if (page == 0) return false;
  return data_.read_at(uint64_t{page - 1} * image.size(), image);
}

bool DatasetReader::read_slot(uint32_t page, std::span<uint8_t> slot) {
  if (page == 0) return false;
  return index_.read_at(uint64_t{page - 1} * slot.size(), slot);
}

std::vector<uint32_t> map_entries(std::span<const uint8_t> map_file,
                                  uint32_t slots) {
  std::vector<uint32_t> entries;
  if (map_file.size() <= format::kHeaderSize) return entries;
  const auto map = map_file.subspan(format::kHeaderSize);
  for (uint32_t i = 0; i < slots; ++i) {
    if (!format::fits(map.size(), format::map_bytes(i),
                      format::kMapEntrySize)) {
      break;
    }
    entries.push_back(format::load_u32(map, format::map_bytes(i)));
  }
  return entries;
}

}  // namespace recmgr::check
