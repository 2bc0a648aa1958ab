// tools/support/dataset_stats.h - the figures `ordx stat` prints, summed up
// from what a closed dataset's files hold (FilesView). Part of the command-line
// tool.
#ifndef ORDX_TOOLS_SUPPORT_DATASET_STATS_H
#define ORDX_TOOLS_SUPPORT_DATASET_STATS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/support/files_view.h"

namespace tools {

// Pages by how much of them is in use: bucket i holds the pages whose
// usedLength is at least i x 10 % of the page size and below (i + 1) x 10 %
// (a full page counts in the last bucket).
inline constexpr std::size_t kFillBuckets = 10;

struct DatasetStats {
  uint32_t pageSize = 0;    // the header's pageSize
  uint32_t pagesInUse = 0;  // the header's pageCount
  uint32_t freeSlots = 0;   // the header's freePages
  uint64_t dataFilePages = 0;
  uint32_t pagesRead = 0;  // pages walked (sound or not)
  uint64_t entries = 0;
  // Records whose fragments could all be read: one per primary and per
  // secondary key.
  uint64_t records = 0;
  uint64_t fragmentsMin = 0;
  uint64_t fragmentsMax = 0;
  uint64_t fragmentsTotal = 0;
  std::string largestKey;      // as stored
  uint64_t largestLength = 0;  // its data bytes over all its fragments
  std::array<uint64_t, kFillBuckets> fill{};
  std::size_t notes = 0;
  int32_t notesUsed = 0;  // bytes, the end byte included
  int32_t notesCapacity = 0;
};

DatasetStats dataset_stats(const FilesView& view);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_DATASET_STATS_H
