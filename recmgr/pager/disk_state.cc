// recmgr/pager/disk_state.cc - reading a dataset's files' state from the
// disk. Part of the pager.
#include "recmgr/pager/disk_state.h"

#include "recmgr/files/file_access.h"

namespace recmgr::pager {

namespace {

// The file's length, or -1.
int64_t disk_length(uint16_t file) {
  // A handle of 0 means no file and gives -1; otherwise the seek to the end leaves the file
  // positioned there.
  return file == 0 ? -1 : files::file_seek(file, 0, files::kSeekEnd);
}

}  // namespace

bool read_disk_files(uint16_t data, uint16_t first_key, uint16_t map,
                     std::vector<uint8_t>& map_bytes, format::DiskFiles& disk) {
  const int64_t data_length = disk_length(data);
  const int64_t first_key_length = first_key == 0 ? 0 : disk_length(first_key);
  const int64_t map_length = disk_length(map);
  // The map file's length is bounded before the buffer is sized to it, so a damaged file cannot
  // ask for an unbounded allocation.
  if (data_length < 0 || first_key_length < 0 || map_length < 0 ||
      map_length > format::kLongestMapFile) {
    return false;
  }
  map_bytes.resize(static_cast<std::size_t>(map_length));
  const auto count = static_cast<int32_t>(map_length);
  // The length probe left the map file at its end, so it is read whole only after seeking back to
  // offset 0.
  if (files::file_seek(map, 0, files::kSeekStart) != 0 ||
      files::file_read_long(map, map_bytes.data(), count) != count) {
    return false;
  }
  disk.dataLength = static_cast<uint32_t>(data_length);
  disk.firstKeyLength = first_key == 0
                            ? format::kNoFirstKeyFile
                            : static_cast<uint32_t>(first_key_length);
  // `disk` refers to `map_bytes`, which must outlive it.
  disk.map = map_bytes;
  return true;
}

std::optional<format::DatasetState> read_disk_state(uint16_t data,
                                                    uint16_t first_key,
                                                    uint16_t map) {
  std::vector<uint8_t> map_bytes;
  format::DiskFiles disk;
  if (!read_disk_files(data, first_key, map, map_bytes, disk)) {
    return std::nullopt;
  }
  // `map_bytes` stays alive here until state_of returns.
  return format::state_of(disk.dataLength, disk.firstKeyLength, disk.map);
}

}  // namespace recmgr::pager
