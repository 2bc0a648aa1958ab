// recmgr/check/record_scan.h - the records of a dataset gathered straight
// from its data pages, whatever the page map and the first-key file say:
// each page that walks as a page gives its entries, and the entries under
// one key are joined into a record when their fragments chain up. Part of
// the structural checker; the record check and the tool's salvage read
// records through it.
#ifndef ORDX_RECMGR_CHECK_RECORD_SCAN_H
#define ORDX_RECMGR_CHECK_RECORD_SCAN_H

#include <cstdint>
#include <string>
#include <vector>

#include "recmgr/check/read_file.h"

namespace recmgr::check {

// Where an entry stands: its physical page and its place on the page
// (1-based).
struct EntryPlace {
  uint32_t page = 0;
  uint32_t entry = 0;
};

// A record whose fragments all chain up: its index key as stored (the key
// tag first) and its data, the fragments joined in order.
struct ScannedRecord {
  std::vector<uint8_t> key;
  std::vector<uint8_t> data;
  EntryPlace first;  // its first fragment
};

// The fragments found under a key that do not make a whole record.
struct BrokenRecord {
  std::vector<uint8_t> key;
  EntryPlace first;  // the first fragment found
  std::string why;   // which fragments were found
};

// A page that could not be read or walked.
struct UnreadablePage {
  uint32_t page = 0;
  std::string why;
};

struct RecordScan {
  std::vector<ScannedRecord> records;  // in key order
  std::vector<BrokenRecord> broken;    // in key order
  std::vector<UnreadablePage> unreadable;
  uint32_t pagesRead = 0;
};

// Reads the physical pages 1 to `pages` of `data`, each `page_size` bytes
// (1024 to 32768), and gathers their records. Keys are told apart as the
// key order does (A-Z as a-z). When one fragment of a key stands on two
// pages, the page written last (the higher page stamp) gives it, the
// lower page number on a tie.
RecordScan scan_records(ReadFile& data, uint32_t page_size, uint32_t pages);

}  // namespace recmgr::check

#endif  // ORDX_RECMGR_CHECK_RECORD_SCAN_H
