// tools/support/code_meaning.cc - the return codes of the record manager in
// words.
#include "tools/support/code_meaning.h"

#include "include/ordxmgr.h"

namespace tools {
namespace {

// Tail for codes that point at a damaged dataset, also used by the first-page and page-validation
// texts; it starts with "; " so that it reads as a second clause.
constexpr const char* kDamaged =
    "; the dataset may be damaged (see ordx check)";
// Tail for codes whose words blame ordx's own call, such as a missing output variable or no place
// for a record, and for a code not documented.
constexpr const char* kToolFault = "; a fault of ordx's own, please report it";

// One table row: the code, its words, and a tail that is empty, kDamaged, kToolFault or, for the
// put-secondary row, a wording of its own.
struct Meaning {
  int16_t code;
  const char* words;
  const char* tail;  // appended: what to do about it, or ""
};

// One line per code ordxmgr.h lists; the ranges (first-page check, page
// validation) are handled in code_meaning.
constexpr Meaning kMeanings[] = {
    {ORD_NOT_FOUND, "no such key or note", ""},
    {ORD_UPDATE_VIOLATION,
     "the put mode refuses it (add: the key is stored already; replace: "
     "no record has the key)",
     ""},
    {ORD_ACCESS_DENIED,
     "the dataset is open in another program, or may not be written", ""},
    {ORD_BAD_DATASET_NUMBER, "the dataset is not open or cannot be made ready",
     ""},
    {ORD_BAD_FORMAT, "the layout or a text argument cannot be used", ""},
    {ORD_INVALID_KEY,
     "the key is empty, longer than the dataset's keys, or holds a 00h or "
     "01h byte",
     ""},
    {ORD_BAD_PARAMETER_VALUE, "a number or name given is out of range", ""},
    {ORD_BAD_FILE, "the header or the page map of the dataset is unusable",
     kDamaged},
    {ORD_ALREADY_EXISTS, "a dataset of that name exists already", ""},
    {ORD_NO_ROOM, "the notes area of the dataset is full", ""},
    {ORD_DISK_FULL,
     "no room left on the disk or in the dataset's page map (16,379 pages)",
     ""},
    {ORD_OUT_OF_MEMORY, "memory ran out", ""},
    {ORD_DOS_ERROR, "a file of the dataset cannot be made, opened or deleted",
     ""},
    {ORD_DISK_ERROR, "reading or writing a file of the dataset failed", ""},
    {ORD_DATA_VALIDITY_CHECK, "a page of the dataset failed its validation",
     kDamaged},
    {ORD_INVALID_SECONDARY_KEY,
     "a secondary key value is longer than its field's key holds, or holds "
     "a 00h or 01h byte",
     ""},
    {ORD_SEQUENCE_ERROR, "the keys are out of order while stepping", kDamaged},
    {ORD_OUT_OF_FILE_HANDLES,
     "too many files or datasets are open (at most 60 datasets)", ""},
    {ORDX_CODE_NO_CURSOR_FOR_NEXT,
     "stepping forwards found no position in the index", kDamaged},
    {ORDX_CODE_NO_CURSOR_FOR_PREVIOUS,
     "stepping backwards found no position in the index", kDamaged},
    {ORDX_CODE_NO_CURSOR_FOR_CURRENT, "the entry at the key's position is gone",
     kDamaged},
    {ORDX_CODE_KEY_LEAVES_NO_ROOM,
     "the key is so long that no record data fits beside it on a page", ""},
    {ORDX_CODE_SPLIT_WITHOUT_CURSOR, "a page split lost its position",
     kDamaged},
    {ORDX_CODE_ENTRY_DOES_NOT_FIT, "an entry does not fit a page after a split",
     kDamaged},
    {ORDX_CODE_DELIVERY_FROM_MIDDLE,
     "a record was found starting from one of its middle pieces", kDamaged},
    {ORDX_CODE_FRAGMENT_CHAIN_BROKEN,
     "the pieces of a stored record do not follow one another", kDamaged},
    {ORDX_CODE_SECONDARY_WITHOUT_RECORD,
     "a secondary key names a primary key whose record is missing", kDamaged},
    {ORDX_CODE_DELETE_SECONDARY_FAILED,
     "the delete left some secondary keys of the record behind", kDamaged},
    {ORDX_CODE_DELETE_PRIMARY_FAILED,
     "the delete removed the secondary keys but kept the record", kDamaged},
    {ORDX_CODE_PUT_SECONDARY_FAILED,
     "the record's secondary keys could not be stored, so the put was "
     "undone and nothing changed",
     "; the secondary index may be damaged (see ordx check)"},
    {ORDX_CODE_NO_MULTI_FRAGMENT_TARGET,
     "the record manager was given no place for a record", kToolFault},
    {ORDX_CODE_RECORD_ADDRESS_UNUSABLE,
     "the record variable ordx passed lies in no live memory block",
     kToolFault},
    {ORDX_CODE_FIELD_PAST_RECORD_END,
     "a secondary key field lies past the end of the stored record", kDamaged},
    {ORDX_CODE_STORED_RECORD_TRUNCATED,
     "a stored record ends inside one of its fields (it does not match the "
     "layout)",
     kDamaged},
    {ORDX_CODE_RECORD_BLOCK_UNUSABLE,
     "the memory block of a record is missing or cannot be locked", ""},
    {ORDX_CODE_RECORD_TOO_LARGE,
     "the record is larger than 65,499 encoded bytes", ""},
    {ORDX_CODE_ATTACH_STATUS_UNREADABLE,
     "the dataset's files could not be reopened, and why cannot be read", ""},
    {ORDX_CODE_FIRST_ATTACH_BLOCK_LOCKED,
     "opening failed: the dataset's control block cannot be locked", ""},
    {ORDX_CODE_FIRST_ATTACH_NO_STATUS, "opening failed without a reason given",
     ""},
    {ORDX_CODE_ATTACH_FAILED, "the dataset's files could not be reopened", ""},
    {ORDX_CODE_PAGE_MAP_INCONSISTENT,
     "an entry or position of the page map is unusable", kDamaged},
    {ORDX_CODE_NO_ONE_FRAGMENT_TARGET,
     "the record manager was given no place for a record", kToolFault},
    {ORDX_CODE_STEPPING_KEY_OUTPUT_MISSING,
     "ordx passed no variable for the key found", kToolFault},
    {ORDX_CODE_EXACT_KEY_OUTPUT_MISSING,
     "ordx passed no variable for the key found", kToolFault},
    {ORDX_CODE_PRIMARY_KEY_OUTPUT_MISSING,
     "ordx passed no variable for the primary key", kToolFault},
    {ORDX_CODE_ENCODE_OUTPUT_MISSING,
     "ordx passed no variable for the encoded record", kToolFault},
    {ORDX_CODE_UNEXPECTED_FAILURE,
     "the record manager stopped on a fault of its own; the dataset is as "
     "the call left it",
     ""},
};

// What the first-page check at open found for `step` (1 to 6).
std::string first_page_meaning(int step) {
  // Indexed by step - 1, so step 1 gives the first text and step 6 the last; code_meaning calls
  // this only with a step from 1 to 6.
  static constexpr const char* kSteps[] = {
      "the data file cannot be positioned",
      "the data file is short",
      "the first page's used length is impossible",
      "the first-key file cannot be positioned",
      "the first-key file is short",
      "the first page and its first-key slot disagree"};
  // For step 5 this reads "opening found the first page unusable: the first-key file is short; the
  // dataset may be damaged (see ordx check)".
  return std::string("opening found the first page unusable: ") +
         kSteps[step - 1] + kDamaged;
}

// What the page validation found for `fault` (1, 2, 3, 5, 8 or 9).
std::string page_validation_meaning(int fault) {
  // Fault 9 gets a sentence of its own because it concerns where a page's first key stands among
  // the pages, not an impossible value inside the page.
  if (fault == 9) {
    return std::string(
               "a page read from the data file begins with a key out "
               "of its place among the pages") +
           kDamaged;
  }
  // Fault 5 is not named here: like any number other than 1, 2, 3 and 8 it falls to the
  // used-length wording, while fault 3, for example, gives "an entry that runs past the page's end
  // is impossible".
  const char* what = fault == 1   ? "an entry's length"
                     : fault == 2 ? "a key's length"
                     : fault == 3 ? "an entry that runs past the page's end"
                     : fault == 8 ? "the page's reserved word"
                                  : "the page's used length";
  return std::string("a page read from the data file failed twice: ") + what +
         " is impossible" + kDamaged;
}

}  // namespace

std::string code_meaning(int16_t code) {
  // A linear search in which the first matching row wins; its words and tail are joined directly,
  // so ORD_BAD_FILE ends with "; the dataset may be damaged (see ordx check)".
  for (const Meaning& m : kMeanings) {
    if (m.code == code) return std::string(m.words) + m.tail;
  }
  // Tried only after the table, so a listed code is never read as an offset; a code equal to the
  // base plus 2 means step 2, "the data file is short".
  const int first = code - ORDX_CODE_FIRST_PAGE_CHECK_BASE;
  if (first >= 1 && first <= 6) return first_page_meaning(first);
  // Only the six faults that page_validation_meaning words are accepted; an offset such as 4 or 7
  // from this base falls through.
  const int page = code - ORDX_CODE_PAGE_VALIDATION_BASE;
  if (page == 1 || page == 2 || page == 3 || page == 5 || page == 8 ||
      page == 9) {
    return page_validation_meaning(page);
  }
  // Everything left, including offset 0 or 7 from the first-page base, gets this generic sentence
  // with the tool-fault tail.
  return std::string("the record manager gave a code it does not document") +
         kToolFault;
}

}  // namespace tools
