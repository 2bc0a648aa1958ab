// tools/support/dataset_stats.cc - summing up a FilesView: records by their
// fragment chains in map order, page fill, notes.
#include "tools/support/dataset_stats.h"

#include <algorithm>

#include "recmgr/format/page_format.h"

namespace tools {
namespace {

// Follows the fragment chains over the entries in map order; a chain that
// breaks off (a damaged or unreadable page) is left out.
class RecordCounter {
 public:
  explicit RecordCounter(DatasetStats& stats) : stats_(stats) {}

  void add(const EntryView& e) {
    const bool starts = e.fragment == recmgr::format::kOnlyFragment ||
                        e.fragment == recmgr::format::kFirstFragment;
    if (starts) {
      open_ = true;
      key_ = e.key;
      fragments_ = 0;
      length_ = 0;
    } else if (!open_ || e.key != key_ ||
               (e.fragment != fragments_ + 1 &&
                e.fragment != -(fragments_ + 1))) {
      open_ = false;
      return;
    }
    ++fragments_;
    length_ += e.dataLength;
    if (e.fragment < 0) finish();
  }

  // A page that could not be read or walked whole: the chain is lost.
  void lose_track() { open_ = false; }

 private:
  void finish() {
    open_ = false;
    const uint64_t n = static_cast<uint64_t>(fragments_);
    stats_.fragmentsMin =
        stats_.records == 0 ? n : std::min(stats_.fragmentsMin, n);
    stats_.fragmentsMax = std::max(stats_.fragmentsMax, n);
    stats_.fragmentsTotal += n;
    ++stats_.records;
    if (stats_.records == 1 || length_ > stats_.largestLength) {
      stats_.largestLength = length_;
      stats_.largestKey = key_;
    }
  }

  DatasetStats& stats_;
  bool open_ = false;
  std::string key_;
  int fragments_ = 0;
  uint64_t length_ = 0;
};

std::size_t fill_bucket(uint16_t used, uint16_t page_size) {
  if (page_size == 0) return 0;
  const std::size_t bucket = std::size_t{used} * kFillBuckets / page_size;
  return std::min(bucket, kFillBuckets - 1);
}

void count_pages(const FilesView& view, DatasetStats& stats) {
  RecordCounter counter(stats);
  for (const PageView& page : view.pages) {
    if (!page.read) {
      counter.lose_track();
      continue;
    }
    ++stats.pagesRead;
    ++stats.fill[fill_bucket(page.usedLength, view.header.pageSize)];
    stats.entries += page.entries.size();
    for (const EntryView& e : page.entries) counter.add(e);
    if (!page.fault.empty()) counter.lose_track();
  }
}

}  // namespace

DatasetStats dataset_stats(const FilesView& view) {
  DatasetStats stats;
  if (!view.haveHeader) return stats;
  const auto& h = view.header;
  stats.pageSize = h.pageSize;
  stats.pagesInUse = h.pageCount;
  stats.freeSlots = h.freePages;
  if (h.pageSize != 0) stats.dataFilePages = view.dataLength / h.pageSize;
  count_pages(view, stats);
  stats.notes = view.notes.size();
  stats.notesUsed = h.notesUsed;
  stats.notesCapacity = h.notesCapacity;
  return stats;
}

}  // namespace tools
