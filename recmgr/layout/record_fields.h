// recmgr/layout/record_fields.h - reading a layout field by field, the way
// the record encoder and decoder see it (key markers mean nothing there).
// Part of the layout layer.
#ifndef ORDX_RECMGR_LAYOUT_RECORD_FIELDS_H
#define ORDX_RECMGR_LAYOUT_RECORD_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace recmgr::layout {

enum class FieldKind {
  kEnd,          // no field left
  kNumber,       // % & ! # @: `width` bytes copied unchanged
  kVarString,    // $: a host string handle
  kFixedString,  // $*n: `width` = n inline characters
  kBad,          // a character outside the grammar
};

struct FieldToken {
  FieldKind kind = FieldKind::kEnd;
  uint32_t width = 0;  // bytes of the field in the host variable
};

// The largest record variable: a host record variable lies in one global
// memory block, and no block is larger (GlobalAlloc, ordxhost.h).
inline constexpr uint64_t kMaxRecordVariableBytes = uint64_t{16} << 20;

// The next field of `layout` from `pos`, moving `pos` past it. Blanks,
// commas, digits and `X` before it are passed over; any other character
// that starts no field gives kBad. The width n of `$*n` saturates at
// UINT32_MAX.
FieldToken next_field(std::string_view layout, std::size_t& pos);

// Whether a record variable of `layout` can be held at all: 0 when its
// fields' widths add up (never wrapping) to at most kMaxRecordVariableBytes,
// 5 (kOrdBadFormat) when they do not (a `$*n` too wide, say `$*4294967297`,
// whose record every put and get would refuse). A character that starts no
// field is left to the grammar's own checks. What create, ODXENCODE and
// ODXDECODE ask of a layout they take.
[[nodiscard]] int check_record_variable(std::string_view layout);

}  // namespace recmgr::layout

#endif  // ORDX_RECMGR_LAYOUT_RECORD_FIELDS_H
