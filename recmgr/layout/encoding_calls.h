// recmgr/layout/encoding_calls.h - what ODXENCODE and ODXDECODE do between
// the export frame and the record encoder and decoder: the layout argument,
// the output string and the record string. Part of the layout layer; the
// exports themselves are in recmgr/exports/encoding_exports.cc.
#ifndef ORDX_RECMGR_LAYOUT_ENCODING_CALLS_H
#define ORDX_RECMGR_LAYOUT_ENCODING_CALLS_H

#include "include/ordxhost.h"

namespace recmgr::layout {

// ODXENCODE: encodes the host record variable `record` by the layout in the
// host string `layout` and assigns the encoded bytes to the host string
// variable `output`; an encoding of no bytes leaves `output` as it was.
// Returns 0; 5 for a layout of no characters or of 256 or more, whose
// characters cannot be had, or whose record variable no block could hold
// (check_record_variable, before the record is looked at); the codes of
// encode_record (5, 12, 456);
// 3034 when there are bytes to deliver and `output` is 0; 12 when the
// assignment fails. Nothing is left allocated after any result.
[[nodiscard]] int encode_into_string(void* record, HSTR layout, HSTR output);

// ODXDECODE: copies the host string `encoded` into a new record data block
// and decodes it by `layout` into the host record variable `record`.
// Returns 0; 5 as for encode_into_string, or when the record string's
// characters cannot be had; 12 when the block cannot be made; the codes of
// decode_record, except that a record ending inside a field (502) is
// reported as 7. The block is freed after any result.
[[nodiscard]] int decode_from_string(HSTR encoded, HSTR layout, void* record);

}  // namespace recmgr::layout

#endif  // ORDX_RECMGR_LAYOUT_ENCODING_CALLS_H
