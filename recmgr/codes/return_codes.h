// recmgr/codes/return_codes.h - every return code of the record manager,
// named and numeric, one line each. Part of recmgr/codes/, the bottom layer
// of the record manager: every layer may use it.
#ifndef ORDX_RECMGR_CODES_RETURN_CODES_H
#define ORDX_RECMGR_CODES_RETURN_CODES_H

#include <cstdint>

namespace recmgr::codes {

// The named codes, 0 to 18; their names are what ODXRETURNCODE reports.
inline constexpr int kOrdOk = 0;                  // success
inline constexpr int kOrdNotFound = 1;            // key or note not present
inline constexpr int kOrdUpdateViolation = 2;     // add of a stored key, ...
inline constexpr int kOrdAccessDenied = 3;        // open elsewhere
inline constexpr int kOrdBadDatasetNumber = 4;    // handle not open here
inline constexpr int kOrdBadFormat = 5;           // layout or string unusable
inline constexpr int kOrdInvalidKey = 6;          // empty, long, 01h or 00h
inline constexpr int kOrdBadParameterValue = 7;   // flags, lengths, names
inline constexpr int kOrdBadFile = 8;             // header or map unusable
inline constexpr int kOrdAlreadyExists = 9;       // create over a data file
inline constexpr int kOrdNoRoom = 10;             // notes area full
inline constexpr int kOrdDiskFull = 11;           // no room on disk or map
inline constexpr int kOrdOutOfMemory = 12;        // allocation or host string
inline constexpr int kOrdDosError = 13;           // create, open, delete, path
inline constexpr int kOrdDiskError = 14;          // seek, read, write failed
inline constexpr int kOrdDataValidityCheck = 15;  // page failed validation
inline constexpr int kOrdInvalidSecondaryKey = 16;  // secondary value unusable
inline constexpr int kOrdSequenceError = 17;        // keys out of order
inline constexpr int kOrdOutOfFileHandles = 18;     // DOS extended error 4
inline constexpr int kLastNamedCode = 18;

// Internal conditions that reach the host unchanged.
inline constexpr int kNoCursorForNext = 101;         // next step without cursor
inline constexpr int kNoCursorForPrevious = 102;     // previous step, no cursor
inline constexpr int kNoCursorForCurrent = 103;      // current entry, no cursor
inline constexpr int kKeyLeavesNoRoom = 105;         // no record data fits
inline constexpr int kSplitWithoutCursor = 111;      // split, cursor missing
inline constexpr int kEntryDoesNotFit = 222;         // still full after a split
inline constexpr int kDeliveryFromMiddle = 321;      // middle fragment
inline constexpr int kFragmentChainBroken = 333;     // fragment chain broken
inline constexpr int kSecondaryWithoutRecord = 345;  // secondary, no record
inline constexpr int kDeleteSecondaryFailed = 346;   // delete: upkeep failed
inline constexpr int kDeletePrimaryFailed = 347;     // delete: primary failed
inline constexpr int kPutSecondaryFailed = 348;      // put: upkeep failed
inline constexpr int kNoMultiFragmentTarget = 444;   // no destination
inline constexpr int kRecordAddressUnusable = 456;   // host record address
inline constexpr int kFieldPastRecordEnd = 501;      // secondary values
inline constexpr int kStoredRecordTruncated = 502;   // decoding
inline constexpr int kRecordBlockUnusable = 555;     // block lock, no entry
inline constexpr int kRecordTooLarge = 666;          // larger than its block
inline constexpr int kAttachStatusUnreadable = 885;  // block cannot be locked
inline constexpr int kFirstAttachBlockLocked = 886;  // open: lock failed
inline constexpr int kFirstAttachNoStatus = 887;     // open: no status
inline constexpr int kAttachFailed = 888;            // attach, no detail
inline constexpr int kFirstPageCheckBase = 1000;     // 1001 to 1004 at open
inline constexpr int kPageMapInconsistent = 1014;    // map entry, cursor
inline constexpr int kNoOneFragmentTarget = 1234;    // no destination
inline constexpr int kPageValidationBase = 2000;     // 2000 + failed step
inline constexpr int kSteppingKeyOutputNull = 3030;  // ODXGET stepping key
inline constexpr int kExactKeyOutputNull = 3031;     // ODXGET exact key
inline constexpr int kPrimaryKeyOutputNull = 3032;   // ODXGET primary key
inline constexpr int kEncodeOutputNull = 3034;       // ODXENCODE output
inline constexpr int kUnexpectedFailure = 9999;      // a fault of the library

// The name of a named code ("ORD_NOT_FOUND"), or nullptr for any other.
const char* return_code_name(int code);

}  // namespace recmgr::codes

// Every layer of the record manager speaks in these codes: they are seen
// from the whole recmgr namespace.
namespace recmgr {
using namespace codes;  // NOLINT(google-build-using-namespace)
}  // namespace recmgr

#endif  // ORDX_RECMGR_CODES_RETURN_CODES_H
