// recmgr/exports/encoding_exports.cc - the exports that pack and unpack host
// record variables without a dataset: ODXENCODE and ODXDECODE. They take no
// dataset handle, so they run no ownership test.
#include "include/ordxmgr.h"
#include "recmgr/exports/frame_lock.h"
#include "recmgr/layout/encoding_calls.h"

extern "C" {

int16_t ODXENCODE(void* record, HSTR layout, HSTR output) {
  return recmgr::exports::run_export([&]() -> int16_t {
    return static_cast<int16_t>(
        recmgr::layout::encode_into_string(record, layout, output));
  });
}

int16_t ODXDECODE(HSTR encoded, HSTR layout, void* record) {
  return recmgr::exports::run_export([&]() -> int16_t {
    return static_cast<int16_t>(
        recmgr::layout::decode_from_string(encoded, layout, record));
  });
}

}  // extern "C"
