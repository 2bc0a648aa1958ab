// recmgr/exports/record_exports.cc - the record exports: ODXGET, ODXPUT,
// ODXDELETE, ODXBOF and ODXEOF. Top of recmgr/exports/: null arguments,
// flags and ownership here, the record operations below.
#include "include/ordxmgr.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/exports/dataset_argument.h"
#include "recmgr/exports/frame_lock.h"
#include "recmgr/records/flag_words.h"
#include "recmgr/records/get_record.h"
#include "recmgr/records/positions.h"
#include "recmgr/records/put_record.h"
#include "recmgr/records/remove_record.h"

namespace recmgr::exports {
namespace {

// ODXBOF and ODXEOF: null arguments, ownership, then the position.
int16_t position_export(const int16_t* dataset, const int16_t* key_number,
                        records::KeyEnd end) {
  // Null pointers are checked inside the frame, after the lock is taken; ownership comes next,
  // then the position.
  return run_export([&]() -> int16_t {
    if (dataset == nullptr || key_number == nullptr) {
      return kOrdBadParameterValue;
    }
    uint16_t handle = 0;
    if (const int rc = owned_dataset(dataset, &handle); rc != 0) return rc;
    // The key number is passed through with no range check made here.
    return static_cast<int16_t>(
        records::set_key_position(handle, *key_number, end));
  });
}

}  // namespace
}  // namespace recmgr::exports

extern "C" {

int16_t ODXGET(const int16_t* dataset, const int16_t* key_number,
               const int16_t* flags, HSTR key, HSTR key_found, HSTR primary_key,
               void* record) {
  using namespace recmgr;
  return exports::run_export([&]() -> int16_t {
    // Only the three pointers this function reads are required; the string handles and the record
    // go to get_record as passed.
    if (dataset == nullptr || key_number == nullptr || flags == nullptr) {
      return kOrdBadParameterValue;
    }
    records::GetRequest request;
    // The flags are decoded before the ownership test, so a bad flag word is reported even for a
    // dataset the task does not own.
    if (const int rc = records::decode_get_flags(*flags, request); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    uint16_t handle = 0;
    if (const int rc = exports::owned_dataset(dataset, &handle); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    const records::GetArguments args{key, key_found, primary_key, record};
    return static_cast<int16_t>(
        records::get_record(handle, *key_number, request, args));
  });
}

int16_t ODXPUT(const int16_t* dataset, HSTR key, void* record,
               const int16_t* mode) {
  using namespace recmgr;
  return exports::run_export([&]() -> int16_t {
    // The key handle and the record are not checked here; put_record receives them as given.
    if (dataset == nullptr || mode == nullptr) return kOrdBadParameterValue;
    uint16_t put_mode = 0;
    // As in ODXGET, the mode is decoded before ownership, so a bad mode is answered ahead of a bad
    // handle.
    if (const int rc = records::decode_put_mode(*mode, put_mode); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    uint16_t handle = 0;
    if (const int rc = exports::owned_dataset(dataset, &handle); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    return static_cast<int16_t>(
        records::put_record(handle, key, record, put_mode));
  });
}

int16_t ODXDELETE(const int16_t* dataset, HSTR key) {
  using namespace recmgr;
  return exports::run_export([&]() -> int16_t {
    // Only the dataset pointer is required; the key handle goes unchecked to remove_record.
    if (dataset == nullptr) return kOrdBadParameterValue;
    uint16_t handle = 0;
    if (const int rc = exports::owned_dataset(dataset, &handle); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    return static_cast<int16_t>(records::remove_record(handle, key));
  });
}

// ODXBOF and ODXEOF differ only in the KeyEnd they pass to position_export.
int16_t ODXBOF(const int16_t* dataset, const int16_t* key_number) {
  return recmgr::exports::position_export(dataset, key_number,
                                          recmgr::records::KeyEnd::kBeginning);
}

int16_t ODXEOF(const int16_t* dataset, const int16_t* key_number) {
  return recmgr::exports::position_export(dataset, key_number,
                                          recmgr::records::KeyEnd::kEnd);
}

}  // extern "C"
