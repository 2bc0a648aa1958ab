// tools/support/record_layout.h - a dataset's record layout read field by
// field: where each field of the host record variable lies and what it holds.
// Part of the command-line tool.
//
// The record manager packs a record by its layout text, which it keeps in
// upper case: blanks, commas, digits and key markers (X, with the longest
// key value) are passed over; every field type character makes a field
// that follows the one before it in the host record variable, no padding:
//
//   %  2 bytes, 16-bit integer     #  8 bytes, 64-bit floating point
//   &  4 bytes, 32-bit integer     @  8 bytes, currency (integer x 10,000)
//   !  4 bytes, 32-bit floating    $  4 bytes, a host string handle
//   $*n  n bytes of characters, blank-padded
#ifndef ORDX_TOOLS_SUPPORT_RECORD_LAYOUT_H
#define ORDX_TOOLS_SUPPORT_RECORD_LAYOUT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

enum class FieldType {
  kInt16,        // %
  kInt32,        // &
  kFloat,        // !
  kDouble,       // #
  kCurrency,     // @
  kString,       // $
  kFixedString,  // $*n
};

struct LayoutField {
  FieldType type = FieldType::kString;
  uint32_t offset = 0;  // in the host record variable
  uint32_t width = 0;   // bytes in the host record variable
};

struct RecordLayout {
  std::vector<LayoutField> fields;
  uint32_t size = 0;  // bytes of the host record variable
};

// The largest host record variable the tool makes: the largest global
// memory block.
inline constexpr uint64_t kMaxRecordVariable = 16u << 20;

// Reads the layout text `text` into `layout`. Returns an empty text, or
// why the tool cannot use the layout (a character outside the grammar, no
// field, a record variable above kMaxRecordVariable).
std::string read_record_layout(std::string_view text, RecordLayout& layout);

// The layout character of `type` ("%", "$*n", ...), for messages.
const char* field_type_symbol(FieldType type);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_RECORD_LAYOUT_H
