// recmgr/records/get_record.h - ODXGET below the export frame: one search
// of one key from its position, the keys found assigned to the host's
// string variables, and on request the record decoded into the host's
// record variable. Part of the record operations layer.
//
// Order of the outputs, and the codes that stop them:
//   1. modes next, previous, current: the key found   (3030 when missing)
//   2. the condition on the key found                 (1 when it fails)
//   3. equal search: the key as the caller gave it    (3031 when missing)
//   4. the primary key of the record found            (3032 when missing)
//   5. with the record: the record decoded            (345 for a secondary
//                                                      key without record)
// A failed assignment gives 12; what was assigned before stays.
#ifndef ORDX_RECMGR_RECORDS_GET_RECORD_H
#define ORDX_RECMGR_RECORDS_GET_RECORD_H

#include <cstdint>

#include "include/ordxhost.h"
#include "recmgr/records/flag_words.h"

namespace recmgr::records {

// The host's arguments of one ODXGET call.
struct GetArguments {
  HSTR key = 0;            // the key given (may be empty except for equal)
  HSTR keyFound = 0;       // receives the key found
  HSTR primaryKey = 0;     // receives the primary key
  void* record = nullptr;  // receives the record (with the record only)
};

// ODXGET on the owned dataset `handle` for key number `key_number`.
// Returns 0; the attach's code (attach_failure_code) when the dataset
// cannot be attached; 7 for a key number
// that names no key, or a dataset without layout; the codes of
// read_key_argument (5, 6) and run_search (1, 6, engine codes); 1 when the
// condition fails; 3030, 3031, 3032; 12; the codes of read_record_into,
// with 1 for a secondary key reported as 345. Nothing is written to the
// dataset's files: the dataset is released with end_read.
// REQUIRES: the frame lock is held; `handle` passed the ownership test.
[[nodiscard]] int get_record(uint16_t handle, int key_number,
                             const GetRequest& request,
                             const GetArguments& args);

}  // namespace recmgr::records

#endif  // ORDX_RECMGR_RECORDS_GET_RECORD_H
