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

// The next field of `layout` from `pos`, moving `pos` past it. Blanks,
// commas, digits and `X` before it are passed over; any other character
// that starts no field gives kBad. The width n of `$*n` saturates at
// UINT32_MAX.
FieldToken next_field(std::string_view layout, std::size_t& pos);

}  // namespace recmgr::layout

#endif  // ORDX_RECMGR_LAYOUT_RECORD_FIELDS_H
