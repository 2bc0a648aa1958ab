// recmgr/layout/record_fields.cc - the field walk of the record encoder and
// decoder. Part of the layout layer.
#include "recmgr/layout/record_fields.h"

#include "recmgr/codes/return_codes.h"
#include "recmgr/format/encoded_record_format.h"
#include "recmgr/format/layout_grammar.h"

namespace recmgr::layout {

namespace {

bool passed_over(char c) {
  return c == ' ' || c == ',' || (c >= '0' && c <= '9') || c == 'X';
}

FieldToken number(std::size_t width) {
  return {FieldKind::kNumber, static_cast<uint32_t>(width)};
}

}  // namespace

FieldToken next_field(std::string_view layout, std::size_t& pos) {
  while (pos < layout.size()) {
    const char c = layout[pos++];
    if (passed_over(c)) continue;
    switch (c) {
      case '%':
        return number(format::kInt16Width);
      case '&':
        return number(format::kInt32Width);
      case '!':
        return number(format::kFloatWidth);
      case '#':
        return number(format::kDoubleWidth);
      case '@':
        return number(format::kCurrencyWidth);
      case '$':
        if (pos < layout.size() && layout[pos] == '*') {
          ++pos;
          return {FieldKind::kFixedString, format::read_digits(layout, pos)};
        }
        return {FieldKind::kVarString,
                static_cast<uint32_t>(format::kHandleWidth)};
      default:
        return {FieldKind::kBad, 0};
    }
  }
  return {FieldKind::kEnd, 0};
}

int check_record_variable(std::string_view layout) {
  uint64_t size = 0;
  std::size_t pos = 0;
  for (FieldToken t = next_field(layout, pos); t.kind != FieldKind::kEnd;
       t = next_field(layout, pos)) {
    // 0 for a character that starts no field; at most 255 fields of
    // 32-bit widths, so the sum never wraps.
    size += t.width;
    if (size > kMaxRecordVariableBytes) return kOrdBadFormat;
  }
  return 0;
}

}  // namespace recmgr::layout
