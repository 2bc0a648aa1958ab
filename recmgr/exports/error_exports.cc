// recmgr/exports/error_exports.cc - the exports that report errors:
// ODXRETURNCODE (a code's name), ODXEXTENDEDERROR (the DOS-level detail)
// and ODXBREAK.
#include <cstring>

#include "host/host_string.h"
#include "include/ordxmgr.h"
#include "platform/format.h"
#include "recmgr/codes/error_detail.h"
#include "recmgr/codes/open_diagnostic.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/exports/dataset_argument.h"
#include "recmgr/exports/frame_lock.h"
#include "recmgr/files/control_block.h"

// The public header names the library's codes for host programs.
static_assert(ORD_OK == recmgr::kOrdOk);
// Each assert ties a public ORD_ code to the library constant of the same meaning, so a value
// changed on either side stops the build instead of giving host programs a different number.
static_assert(ORD_NOT_FOUND == recmgr::kOrdNotFound);
static_assert(ORD_UPDATE_VIOLATION == recmgr::kOrdUpdateViolation);
static_assert(ORD_ACCESS_DENIED == recmgr::kOrdAccessDenied);
static_assert(ORD_BAD_DATASET_NUMBER == recmgr::kOrdBadDatasetNumber);
static_assert(ORD_BAD_FORMAT == recmgr::kOrdBadFormat);
static_assert(ORD_INVALID_KEY == recmgr::kOrdInvalidKey);
static_assert(ORD_BAD_PARAMETER_VALUE == recmgr::kOrdBadParameterValue);
static_assert(ORD_BAD_FILE == recmgr::kOrdBadFile);
static_assert(ORD_ALREADY_EXISTS == recmgr::kOrdAlreadyExists);
static_assert(ORD_NO_ROOM == recmgr::kOrdNoRoom);
static_assert(ORD_DISK_FULL == recmgr::kOrdDiskFull);
static_assert(ORD_OUT_OF_MEMORY == recmgr::kOrdOutOfMemory);
static_assert(ORD_DOS_ERROR == recmgr::kOrdDosError);
static_assert(ORD_DISK_ERROR == recmgr::kOrdDiskError);
static_assert(ORD_DATA_VALIDITY_CHECK == recmgr::kOrdDataValidityCheck);
static_assert(ORD_INVALID_SECONDARY_KEY == recmgr::kOrdInvalidSecondaryKey);
static_assert(ORD_SEQUENCE_ERROR == recmgr::kOrdSequenceError);
static_assert(ORD_OUT_OF_FILE_HANDLES == recmgr::kOrdOutOfFileHandles);
// The last named code must stay ORD_OUT_OF_FILE_HANDLES, so codes that return_code_name can name
// and the header's named codes end at the same value.
static_assert(ORD_OUT_OF_FILE_HANDLES == recmgr::kLastNamedCode);

// The library's extended codes, kept equal to the ORDX_CODE_ values hosts see; the host names
// ending in OUTPUT_MISSING pair with the library's OutputNull constants.
static_assert(ORDX_CODE_NO_CURSOR_FOR_NEXT == recmgr::kNoCursorForNext);
static_assert(ORDX_CODE_NO_CURSOR_FOR_PREVIOUS == recmgr::kNoCursorForPrevious);
static_assert(ORDX_CODE_NO_CURSOR_FOR_CURRENT == recmgr::kNoCursorForCurrent);
static_assert(ORDX_CODE_KEY_LEAVES_NO_ROOM == recmgr::kKeyLeavesNoRoom);
static_assert(ORDX_CODE_SPLIT_WITHOUT_CURSOR == recmgr::kSplitWithoutCursor);
static_assert(ORDX_CODE_ENTRY_DOES_NOT_FIT == recmgr::kEntryDoesNotFit);
static_assert(ORDX_CODE_DELIVERY_FROM_MIDDLE == recmgr::kDeliveryFromMiddle);
static_assert(ORDX_CODE_FRAGMENT_CHAIN_BROKEN == recmgr::kFragmentChainBroken);
static_assert(ORDX_CODE_SECONDARY_WITHOUT_RECORD ==
              recmgr::kSecondaryWithoutRecord);
static_assert(ORDX_CODE_DELETE_SECONDARY_FAILED ==
              recmgr::kDeleteSecondaryFailed);
static_assert(ORDX_CODE_DELETE_PRIMARY_FAILED == recmgr::kDeletePrimaryFailed);
static_assert(ORDX_CODE_PUT_SECONDARY_FAILED == recmgr::kPutSecondaryFailed);
static_assert(ORDX_CODE_NO_MULTI_FRAGMENT_TARGET ==
              recmgr::kNoMultiFragmentTarget);
static_assert(ORDX_CODE_RECORD_ADDRESS_UNUSABLE ==
              recmgr::kRecordAddressUnusable);
static_assert(ORDX_CODE_FIELD_PAST_RECORD_END == recmgr::kFieldPastRecordEnd);
static_assert(ORDX_CODE_STORED_RECORD_TRUNCATED ==
              recmgr::kStoredRecordTruncated);
static_assert(ORDX_CODE_RECORD_BLOCK_UNUSABLE == recmgr::kRecordBlockUnusable);
static_assert(ORDX_CODE_RECORD_TOO_LARGE == recmgr::kRecordTooLarge);
static_assert(ORDX_CODE_ATTACH_STATUS_UNREADABLE ==
              recmgr::kAttachStatusUnreadable);
static_assert(ORDX_CODE_FIRST_ATTACH_BLOCK_LOCKED ==
              recmgr::kFirstAttachBlockLocked);
static_assert(ORDX_CODE_FIRST_ATTACH_NO_STATUS == recmgr::kFirstAttachNoStatus);
static_assert(ORDX_CODE_ATTACH_FAILED == recmgr::kAttachFailed);
static_assert(ORDX_CODE_FIRST_PAGE_CHECK_BASE == recmgr::kFirstPageCheckBase);
static_assert(ORDX_CODE_PAGE_MAP_INCONSISTENT == recmgr::kPageMapInconsistent);
static_assert(ORDX_CODE_NO_ONE_FRAGMENT_TARGET == recmgr::kNoOneFragmentTarget);
static_assert(ORDX_CODE_PAGE_VALIDATION_BASE == recmgr::kPageValidationBase);
static_assert(ORDX_CODE_STEPPING_KEY_OUTPUT_MISSING ==
              recmgr::kSteppingKeyOutputNull);
static_assert(ORDX_CODE_EXACT_KEY_OUTPUT_MISSING ==
              recmgr::kExactKeyOutputNull);
static_assert(ORDX_CODE_PRIMARY_KEY_OUTPUT_MISSING ==
              recmgr::kPrimaryKeyOutputNull);
static_assert(ORDX_CODE_ENCODE_OUTPUT_MISSING == recmgr::kEncodeOutputNull);
static_assert(ORDX_CODE_UNEXPECTED_FAILURE == recmgr::kUnexpectedFailure);

// The open diagnostics, which ODXEXTENDEDERROR reads for dataset 0, must keep the values of the
// public ORD_DIAG_ names.
static_assert(ORD_DIAG_NO_FULL_PATH == recmgr::codes::kDiagNoFullPath);
static_assert(ORD_DIAG_DATA_MISSING_BASE ==
              recmgr::codes::kDiagDataMissingBase);
static_assert(ORD_DIAG_LOCK_FILE_NOT_MADE ==
              recmgr::codes::kDiagLockFileNotMade);
static_assert(ORD_DIAG_LOCK_PROBE_BASE == recmgr::codes::kDiagLockProbeBase);
static_assert(ORD_DIAG_LOCK_FILE_HELD == recmgr::codes::kDiagLockFileHeld);
static_assert(ORD_DIAG_NO_DRIVE == recmgr::codes::kDiagNoDrive);
static_assert(ORD_DIAG_MAP_OPEN_BASE == recmgr::codes::kDiagMapOpenBase);
static_assert(ORD_DIAG_REOPEN_DATA == recmgr::codes::kDiagReopenData);
static_assert(ORD_DIAG_REOPEN_MAP == recmgr::codes::kDiagReopenMap);
static_assert(ORD_DIAG_LOG_REPLAY == recmgr::codes::kDiagLogReplay);
static_assert(ORD_DIAG_UNDO_DATA_CLOSED == recmgr::codes::kDiagUndoDataClosed);
static_assert(ORD_DIAG_UNDO_MAP_CLOSED == recmgr::codes::kDiagUndoMapClosed);

// The detail values must equal the public ORD_DETAIL_ names, so a host can test them against the
// header.
static_assert(ORD_DETAIL_DATASET_FULL == recmgr::codes::kDetailDatasetFull);
static_assert(ORD_DETAIL_DISK_FULL == recmgr::codes::kDetailDiskFull);

namespace recmgr::exports {
namespace {

// A new host string naming `code`; 0 when it cannot be made.
HSTR make_code_name(int code) {
  // A code with a name gives a host string of exactly that name's strlen bytes; a null name falls
  // through to the numbered text below.
  if (const char* name = return_code_name(code); name != nullptr) {
    return host::host_string_create(name,
                                    static_cast<uint16_t>(std::strlen(name)));
  }
  char text[32];  // "ORD_OTHER_ERROR (-32768)" and its NUL fit
  // The formatted length becomes the string's length: for an unnamed code 99 the text is
  // "ORD_OTHER_ERROR (99)", 20 characters.
  const int length = wsnprintf(text, sizeof text, "ORD_OTHER_ERROR (%d)", code);
  return host::host_string_create(text, static_cast<uint16_t>(length));
}

// Reads and clears the saved DOS error word of the control block `handle`
// (what the last put ran out of: codes/error_detail.h). Returns 0, or 4
// when it is not a control block that can be locked (the word is then
// left alone).
[[nodiscard]] int take_saved_dos_error(uint16_t handle, int16_t* word) {
  files::ControlBlock* block = nullptr;
  // Only a control block that locks is read; any other lock result answers kOrdBadDatasetNumber,
  // and the caller's word is left untouched.
  if (files::lock_control_block(handle, block) != files::BlockLock::kLocked) {
    return kOrdBadDatasetNumber;
  }
  *word = static_cast<int16_t>(block->savedDosError);
  // The word is read and then zeroed under the block lock, so each saved error is reported once
  // and a second call returns 0.
  block->savedDosError = 0;
  // The unlock follows the read and the clear; the early return above took no lock, so it has
  // nothing to release.
  files::unlock_control_block(handle);
  return kOrdOk;
}

}  // namespace
}  // namespace recmgr::exports

extern "C" {

HSTR ODXRETURNCODE(const int16_t* code) {
  // A null code pointer answers 0, the same no-string result the guard gives, and the frame lock
  // is never taken.
  if (code == nullptr) return 0;
  // Both guard answers are 0, so a lock that cannot be had or a throw while making the string also
  // yields no string.
  return recmgr::exports::run_in_frame(host::GuardAnswers<HSTR>{0, 0}, [&] {
    return recmgr::exports::make_code_name(*code);
  });
}

int16_t ODXEXTENDEDERROR(const int16_t* dataset, int16_t* error_word) {
  using namespace recmgr::exports;
  // Null pointers are refused before the frame lock is taken, so such calls never contend with
  // other exports.
  if (dataset == nullptr || error_word == nullptr) {
    return recmgr::kOrdBadParameterValue;
  }
  return run_export([&]() -> int16_t {
    // Dataset 0 asks for the open diagnostic instead of a dataset's saved word, and no ownership
    // test is made.
    if (*dataset == 0) {
      *error_word = recmgr::codes::take_open_diagnostic();
      return recmgr::kOrdOk;
    }
    uint16_t handle = 0;
    // The handle must belong to the calling task; otherwise owned_dataset's code is returned and
    // error_word keeps what the caller passed.
    if (int rc = owned_dataset(dataset, &handle); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    int16_t saved = 0;
    // If the control block cannot be locked, error_word is left as it was and the lock code is
    // returned.
    if (int rc = take_saved_dos_error(handle, &saved); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    *error_word = saved;
    return recmgr::kOrdOk;
  });
}

// No frame lock: it must answer even while another call holds the library.
int16_t ODXBREAK(void) { return 0; }

}  // extern "C"
