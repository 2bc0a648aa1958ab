// recmgr/check/check_dataset.cc - the order of the dataset check and the
// names of its problem kinds. Part of the structural checker.
#include "recmgr/check/check_dataset.h"

#include <algorithm>

#include "recmgr/check/check_internal.h"
#include "recmgr/check/pending_log.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/map_format.h"

namespace recmgr::check {

namespace {

// The most of the map file the check reads: the header and the largest map.
constexpr uint64_t kLargestMapFile =
    format::kHeaderSize + format::map_bytes(format::kMaxPageSlots);

// Reports a whole file as unusable: page 0, message "<what> <path> cannot be read".
void unreadable(Report& report, const char* what, const std::string& path) {
  report.add(ProblemKind::kFileUnreadable, 0,
             std::string(what) + " " + path + " cannot be read");
}

}  // namespace

// The index and map paths are the data path with its last character replaced, so "X.OXD" gives
// "X.OXF" and "X.OXM". An empty path leaves all three empty, and the journal stays empty, so the
// files are read as they are.
DatasetFiles dataset_files(const std::string& data_path) {
  DatasetFiles files{data_path, data_path, data_path};
  if (!data_path.empty()) {
    files.index.back() = 'F';
    files.map.back() = 'M';
  }
  return files;
}

std::vector<Problem> check_dataset(const DatasetFiles& files) {
  Report report;
  ReadFile map;
  ReadFile data;
  ReadFile index;
  bool missing = false;
  // One `missing` flag serves all three opens. It matters only for the index, because a failed map
  // or data open ends the check before the index is used.
  const bool map_open = map.open(files.map, missing);
  const bool data_open = data.open(files.data, missing);
  const bool index_open =
      !files.index.empty() && index.open(files.index, missing);
  // An empty index path, or an index file reported missing, means the dataset has no first-key
  // file and is no problem. Any other failed open is reported below, and the check goes on with
  // the index closed.
  const bool index_missing = !index_open && (files.index.empty() || missing);
  // The journal is applied only when both map and data are open, before any byte is read, so every
  // later read sees the logged state. Its result is discarded.
  if (map_open && data_open) {
    (void)apply_pending_log(files.journal, data, index, map);
  }
  Bytes map_bytes;
  // At most the header plus the largest possible map is read. A longer file is still measured by
  // check_file_lengths through map.length().
  if (map_open) map_bytes.resize(std::min(map.length(), kLargestMapFile));
  // Without the header nothing can be walked, so an unopened or unreadable map file is the only
  // problem reported.
  if (!map_open || !map.read_at(0, map_bytes)) {
    unreadable(report, "map file", files.map);
    return report.take();
  }
  Layout layout;
  // The header problems are already in the report. Walking on with an unusable pageSize,
  // pageCount, keySlotSize or slot count would misread every offset.
  if (!check_header(map_bytes, layout, report)) return report.take();
  if (!data_open) {
    unreadable(report, "data file", files.data);
    return report.take();
  }
  // An index that exists but cannot be opened is reported once. check_file_lengths and check_pages
  // then skip it because it is closed.
  if (!index_open && !index_missing) {
    unreadable(report, "first-key file", files.index);
  }
  check_file_lengths(layout, map.length(), data, index, report);
  std::vector<uint32_t> pages;
  // map_sound decides whether check_pages may compare keyCount. check_records reads the map bytes
  // again on its own.
  const bool map_sound = check_page_map(map_bytes, layout, pages, report);
  check_pages(layout, pages, map_sound, data, index, report);
  check_records(map_bytes, layout, data, report);
  return report.take();
}

// A value outside the enumerators falls through to "unknown".
const char* problem_kind_name(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::kFileUnreadable:
      return "file-unreadable";
    case ProblemKind::kFileLength:
      return "file-length";
    case ProblemKind::kHeaderField:
      return "header-field";
    case ProblemKind::kPageMap:
      return "page-map";
    case ProblemKind::kPageInvalid:
      return "page-invalid";
    case ProblemKind::kPageDirty:
      return "page-dirty";
    case ProblemKind::kKeyOrder:
      return "key-order";
    case ProblemKind::kFragmentChain:
      return "fragment-chain";
    case ProblemKind::kFirstKeySlot:
      return "first-key-slot";
    case ProblemKind::kKeyCount:
      return "key-count";
    case ProblemKind::kRecordCount:
      return "record-count";
    case ProblemKind::kNotes:
      return "notes";
    case ProblemKind::kLayoutNote:
      return "layout-note";
    case ProblemKind::kRecordDecode:
      return "record-undecodable";
    case ProblemKind::kSecondaryValue:
      return "secondary-value";
    case ProblemKind::kSecondaryMissing:
      return "secondary-missing";
    case ProblemKind::kSecondaryStray:
      return "secondary-stray";
  }
  return "unknown";
}

}  // namespace recmgr::check
