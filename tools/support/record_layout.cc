// tools/support/record_layout.cc - reading a record layout field by field.
#include "tools/support/record_layout.h"

namespace tools {
namespace {

bool passed_over(char c) {
  return c == ' ' || c == ',' || (c >= '0' && c <= '9') || c == 'X' || c == 'x';
}

// The decimal digits at `pos` (none gives 0), moving `pos` past them;
// anything above kMaxRecordVariable stays just above it.
uint64_t read_width(std::string_view text, std::size_t& pos) {
  uint64_t n = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    n = n * 10 + static_cast<uint64_t>(text[pos++] - '0');
    if (n > kMaxRecordVariable) n = kMaxRecordVariable + 1;
  }
  return n;
}

// The numeric fields: their type characters and widths.
struct NumberField {
  char symbol;
  FieldType type;
  uint64_t width;
};
constexpr NumberField kNumberFields[] = {
    {'%', FieldType::kInt16, 2},    {'&', FieldType::kInt32, 4},
    {'!', FieldType::kFloat, 4},    {'#', FieldType::kDouble, 8},
    {'@', FieldType::kCurrency, 8},
};
constexpr uint64_t kHandleWidth = 4;

// The field that the type character `c` at `pos - 1` starts, moving `pos`
// past the width of a `$*n`; false when `c` starts none.
bool field_of(char c, std::string_view text, std::size_t& pos, FieldType& type,
              uint64_t& width) {
  for (const NumberField& f : kNumberFields) {
    if (c == f.symbol) {
      type = f.type;
      width = f.width;
      return true;
    }
  }
  if (c != '$') return false;
  if (pos < text.size() && text[pos] == '*') {
    ++pos;
    type = FieldType::kFixedString;
    width = read_width(text, pos);
  } else {
    type = FieldType::kString;
    width = kHandleWidth;
  }
  return true;
}

}  // namespace

std::string read_record_layout(std::string_view text, RecordLayout& layout) {
  layout = {};
  uint64_t size = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (passed_over(c)) continue;
    FieldType type{};
    uint64_t width = 0;
    if (!field_of(c, text, pos, type, width)) {
      return "the layout holds '" + std::string(1, c) + "' at character " +
             std::to_string(pos) + ", which starts no field";
    }
    if (size + width > kMaxRecordVariable) {
      return "the record variable of the layout is larger than " +
             std::to_string(kMaxRecordVariable) + " bytes";
    }
    layout.fields.push_back(
        {type, static_cast<uint32_t>(size), static_cast<uint32_t>(width)});
    size += width;
  }
  if (layout.fields.empty()) return "the layout defines no field";
  layout.size = static_cast<uint32_t>(size);
  return {};
}

const char* field_type_symbol(FieldType type) {
  switch (type) {
    case FieldType::kInt16:
      return "%";
    case FieldType::kInt32:
      return "&";
    case FieldType::kFloat:
      return "!";
    case FieldType::kDouble:
      return "#";
    case FieldType::kCurrency:
      return "@";
    case FieldType::kString:
      return "$";
    case FieldType::kFixedString:
      return "$*n";
  }
  return "?";
}

}  // namespace tools
