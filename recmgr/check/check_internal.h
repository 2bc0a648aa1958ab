// recmgr/check/check_internal.h - what the parts of the dataset check share:
// the problem list, reading a file, the header values the walk depends on,
// and the key order. Part of the structural checker; not for other users.
#ifndef ORDX_RECMGR_CHECK_CHECK_INTERNAL_H
#define ORDX_RECMGR_CHECK_CHECK_INTERNAL_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recmgr/check/check_dataset.h"
#include "recmgr/check/read_file.h"
#include "recmgr/format/key_order.h"

namespace recmgr::check {

using Bytes = std::vector<uint8_t>;

// The problems found so far.
class Report {
 public:
  void add(ProblemKind kind, uint32_t page, std::string message) {
    problems_.push_back({kind, page, std::move(message)});
  }
  std::vector<Problem> take() { return std::move(problems_); }

 private:
  std::vector<Problem> problems_;
};

// The header values the rest of the check depends on.
struct Layout {
  uint16_t pageSize = 0;
  uint16_t pageCount = 0;
  uint16_t freePages = 0;
  uint16_t keySlotSize = 0;
  uint16_t initialPages = 0;
  uint16_t growthPages = 0;
  uint32_t keyCount = 0;
  uint32_t slots() const { return uint32_t{pageCount} + freePages; }
};

// Checks the header fields (map file bytes from offset 0). Returns true
// when pageSize, pageCount, keySlotSize and the slot count allow the map
// and the pages to be walked; fills `layout` either way.
bool check_header(std::span<const uint8_t> map_file, Layout& layout,
                  Report& report);

// Checks the page map that follows the header. Fills `pages` with the
// physical page of each position (0 where the entry is unusable). Returns
// true when the map is sound.
bool check_page_map(std::span<const uint8_t> map_file, const Layout& layout,
                    std::vector<uint32_t>& pages, Report& report);

// Checks the three file lengths against the slot count (`index` may be
// closed: the dataset has no first-key file).
void check_file_lengths(const Layout& layout, uint64_t map_length,
                        const ReadFile& data, const ReadFile& index,
                        Report& report);

// Walks the pages in map order: validity, free area, key order, fragment
// chains, first-key slots and (when every page was walked and the map is
// sound) keyCount.
void check_pages(const Layout& layout, const std::vector<uint32_t>& pages,
                 bool map_sound, ReadFile& data, ReadFile& index,
                 Report& report);

// Gathers the records of the pages in use (physical pages 1 to pageCount)
// and checks the notes walk, and with a layout note recordCount, each
// record's decoding and the secondary index against the records. Chains
// that break are left to check_pages; the index is compared only when
// every page could be walked.
void check_records(std::span<const uint8_t> map_file, const Layout& layout,
                   ReadFile& data, Report& report);

// A key for a message: printable bytes as they are, others as \xNN, cut
// after 40 bytes.
std::string show_key(std::span<const uint8_t> key);

}  // namespace recmgr::check

#endif  // ORDX_RECMGR_CHECK_CHECK_INTERNAL_H
