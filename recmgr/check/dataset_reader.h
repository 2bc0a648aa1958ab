// recmgr/check/dataset_reader.h - a closed dataset's files opened read only
// for reading by their formats: the header and page map in memory, pages
// and first-key slots read on demand. Part of the structural checker; the
// check and the tool's dump and stat read through it.
#ifndef ORDX_RECMGR_CHECK_DATASET_READER_H
#define ORDX_RECMGR_CHECK_DATASET_READER_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recmgr/check/check_dataset.h"
#include "recmgr/check/read_file.h"

namespace recmgr::check {

class DatasetReader {
 public:
  // Opens the files (a missing first-key file is no failure: the dataset
  // may have none) and reads the map file, at most the header and the
  // largest page map. What cannot be opened or read is in failures().
  explicit DatasetReader(const DatasetFiles& files);

  // The map file's bytes as read: empty when it cannot be read, shorter
  // than the header when the file is.
  std::span<const uint8_t> map_file() const { return map_bytes_; }
  uint64_t map_length() const { return map_.length(); }
  bool has_map() const { return map_read_; }

  ReadFile& data() { return data_; }
  ReadFile& index() { return index_; }
  bool index_missing() const { return index_missing_; }

  // Reads physical page `page` (1-based) into `image`, whose size is the
  // page size. False when the data file does not hold it whole.
  bool read_page(uint32_t page, std::span<uint8_t> image);
  // Reads the first-key slot of physical page `page` into `slot`, whose
  // size is the slot size. False when the first-key file does not hold it.
  bool read_slot(uint32_t page, std::span<uint8_t> slot);

  // "map file PATH cannot be read", ... in the order found.
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  ReadFile map_;
  ReadFile data_;
  ReadFile index_;
  std::vector<uint8_t> map_bytes_;
  bool map_read_ = false;
  bool index_missing_ = false;
  std::vector<std::string> failures_;
};

// The first `slots` entries of the page map that follows the header in
// `map_file`, as stored (flag byte and page number); entries past the end
// of `map_file` are left out.
std::vector<uint32_t> map_entries(std::span<const uint8_t> map_file,
                                  uint32_t slots);

}  // namespace recmgr::check

#endif  // ORDX_RECMGR_CHECK_DATASET_READER_H
