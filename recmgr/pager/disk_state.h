// recmgr/pager/disk_state.h - the state of a dataset's files as the disk
// holds them, read for a log's base state and for judging a log. Part of
// the pager.
#ifndef ORDX_RECMGR_PAGER_DISK_STATE_H
#define ORDX_RECMGR_PAGER_DISK_STATE_H

#include <cstdint>
#include <vector>

#include "recmgr/format/log_state.h"

namespace recmgr::pager {

// Reads the lengths of the files open at `data`, `first_key` (0: there is
// none) and `map`, and the map file whole into `map_bytes`; `disk` then
// refers to them. False when a length or the map cannot be read, or the
// map file is longer than kLongestMapFile.
[[nodiscard]] bool read_disk_files(uint16_t data, uint16_t first_key,
                                   uint16_t map,
                                   std::vector<uint8_t>& map_bytes,
                                   format::DiskFiles& disk);

// The state read_disk_files finds, or nullopt when it fails.
std::optional<format::DatasetState> read_disk_state(uint16_t data,
                                                    uint16_t first_key,
                                                    uint16_t map);

}  // namespace recmgr::pager

#endif  // ORDX_RECMGR_PAGER_DISK_STATE_H
