// recmgr/check/check_dataset.h - the structural check of a closed dataset:
// its three files read by their formats, every violation reported. The
// structural checker, used by tests and the tools.
//
// The check walks the bytes with code of its own (it shares the format
// definitions with the engine, not the engine's searches), so a fault in
// the engine cannot hide the damage it did.
//
// What it checks:
//   - header fields within their ranges (signature, pageSize, pageCount,
//     keySlotSize, initialPages, growthPages, slot count, mapOffset, the
//     reserved words, the notes counts);
//   - file lengths: the map file 1068 + 4 x (pageCount + freePages), the
//     first-key file (pageCount + freePages) x keySlotSize, the data file
//     whole pages, at least pageCount of them and at most pageCount +
//     freePages (a free slot's page need not exist yet);
//   - the page map: flag bytes 0, the pages in use a permutation of 1 to
//     pageCount, free slots 0;
//   - every page in use: entries, terminator and usedLength as a load
//     validates them, and zero bytes past usedLength and in the reserved
//     word;
//   - keys ascending within and across pages in page map order, and the
//     fragments of every record complete and numbered 1, 2, ..., -n (or
//     -1 alone);
//   - each first-key slot recording its page's first entry (all zeros for
//     a page without entries);
//   - keyCount equal to the entries stored;
//   - the notes walk; with a layout note (a dataset of the record
//     operations), recordCount equal to the records (first fragments under
//     the primary key tag FEh), every record whose fragments chain up
//     decodes by the layout, every non-empty secondary field has
//     its index key (60h + field, value, 01h, primary key) and every
//     secondary index key names a stored record whose field holds its value
//     (A-Z and a-z compared as one, as the key order does: a put that
//     changes only a value's letter case keeps the index key it had).
#ifndef ORDX_RECMGR_CHECK_CHECK_DATASET_H
#define ORDX_RECMGR_CHECK_CHECK_DATASET_H

#include <cstdint>
#include <string>
#include <vector>

namespace recmgr::check {

enum class ProblemKind {
  kFileUnreadable,    // a file cannot be opened or read
  kFileLength,        // a file is longer or shorter than the slots need
  kHeaderField,       // a header field outside its range
  kPageMap,           // a flag byte, a page twice or out of range, a used
                      // free slot
  kPageInvalid,       // a page fails the load's validation
  kPageDirty,         // a non-zero byte past usedLength or in the reserved word
  kKeyOrder,          // a key not above the one before it
  kFragmentChain,     // fragments missing, misnumbered or out of place
  kFirstKeySlot,      // a first-key slot that differs from its page
  kKeyCount,          // keyCount differs from the entries stored
  kRecordCount,       // recordCount differs from the records stored
  kNotes,             // the notes area cannot be walked
  kLayoutNote,        // the layout note cannot be read
  kRecordDecode,      // a record cannot be decoded with the layout
  kSecondaryValue,    // a secondary field's value no put would have taken
  kSecondaryMissing,  // a secondary field's value without its index key
  kSecondaryStray,    // an index key whose record does not hold its value
};

// One violation. `page` is the physical page number it concerns (0 when it
// concerns no page); the message says where and what, for people.
struct Problem {
  ProblemKind kind = ProblemKind::kFileUnreadable;
  uint32_t page = 0;
  std::string message;
};

// The paths of a dataset's files.
struct DatasetFiles {
  std::string data;   // .OXD
  std::string index;  // .OXF; empty, or a missing file: the dataset has none
  std::string map;    // .OXM
  // .OXJ: a log whose calls the files lack is read applied over them, in
  // memory (pending_log.h); empty: the files are read as they are.
  std::string journal = {};
};

// The files of the dataset whose data file is `data_path`: the same path
// with its last letter replaced by F and M.
DatasetFiles dataset_files(const std::string& data_path);

// Checks the dataset (which must not be open: its files are opened read
// only, deny none) and returns every problem found, in the order found;
// empty when it is sound. Checks that depend on a part already found
// broken are left out (no page walk without a usable header, no key order
// across an unreadable page, no keyCount comparison when not every page
// could be walked), so each damage is reported where it is.
std::vector<Problem> check_dataset(const DatasetFiles& files);

// The kind's name ("page-invalid", ...), for messages.
const char* problem_kind_name(ProblemKind kind);

}  // namespace recmgr::check

#endif  // ORDX_RECMGR_CHECK_CHECK_DATASET_H
