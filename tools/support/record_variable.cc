// tools/support/record_variable.cc - filling a host record variable from text
// and reading it back as text.
#include "tools/support/record_variable.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <span>

#include "include/ordxhost.h"
#include "recmgr/format/byte_order.h"
#include "tools/support/number_text.h"

namespace tools {
namespace {

namespace fmt = recmgr::format;

// Quotes the rejected text, for example "'abc' is not a 16-bit integer".
std::string not_a(const char* what, const std::string& value) {
  return "'" + value + "' is not " + what;
}

// Writes the low bytes of `value` into the numeric field `bytes` (2, 4 or
// 8 bytes wide), little-endian.
void store_number(std::span<uint8_t> bytes, uint64_t value) {
  // Any width but 2 and 4 takes the 8-byte store, which serves # and @ fields. The casts keep only
  // the low bytes, so -5 for a % field becomes FFFBh, which load_i16 reads back as -5.
  if (bytes.size() == 2) {
    (void)fmt::store_u16(bytes, 0, static_cast<uint16_t>(value));
  } else if (bytes.size() == 4) {
    (void)fmt::store_u32(bytes, 0, static_cast<uint32_t>(value));
  } else {
    (void)fmt::store_u64(bytes, 0, value);
  }
}

// Stores the number `text` in a numeric field. Returns "" or why not.
std::string set_number(FieldType type, const std::string& text,
                       std::span<uint8_t> bytes) {
  // Every numeric type ends in the one 64-bit `whole`: integers and currency as their value, reals
  // as their bit pattern. This lets a single store_number call write every field.
  int64_t whole = 0;
  float single = 0;
  double real = 0;
  switch (type) {
    case FieldType::kInt16:
      if (!parse_integer(text, INT16_MIN, INT16_MAX, whole)) {
        return not_a("a 16-bit integer", text);
      }
      break;
    case FieldType::kInt32:
      if (!parse_integer(text, INT32_MIN, INT32_MAX, whole)) {
        return not_a("a 32-bit integer", text);
      }
      break;
    case FieldType::kFloat:
      if (!parse_float(text, single)) return not_a("a 32-bit real", text);
      // The float's bits pass through uint32_t, so they are zero-extended, and store_number keeps
      // only their 4 low bytes.
      whole = std::bit_cast<uint32_t>(single);
      break;
    case FieldType::kDouble:
      if (!parse_double(text, real)) return not_a("a 64-bit real", text);
      whole = static_cast<int64_t>(std::bit_cast<uint64_t>(real));
      break;
    case FieldType::kCurrency:
      if (!parse_currency(text, whole)) {
        return not_a("a currency amount (at most 4 decimals)", text);
      }
      break;
    // set_field sends only the five numeric types here, so string types reach this case only
    // through some other caller.
    default:
      return "not a numeric field";
  }
  store_number(bytes, static_cast<uint64_t>(whole));
  return {};
}

// The numeric field `bytes` as decimal text.
std::string number_text(FieldType type, std::span<const uint8_t> bytes) {
  switch (type) {
    case FieldType::kInt16:
      return std::to_string(fmt::load_i16(bytes, 0));
    case FieldType::kInt32:
      return std::to_string(fmt::load_i32(bytes, 0));
    case FieldType::kFloat:
      return format_float(std::bit_cast<float>(fmt::load_u32(bytes, 0)));
    case FieldType::kDouble:
      return format_double(std::bit_cast<double>(fmt::load_u64(bytes, 0)));
    case FieldType::kCurrency:
      // The currency field is read as a plain signed 64-bit integer; format_currency makes the
      // decimal text from it.
      return format_currency(static_cast<int64_t>(fmt::load_u64(bytes, 0)));
    default:
      return {};
  }
}

// The string handle a `$` field holds.
HSTR handle_in(std::span<const uint8_t> bytes) {
  // A `$` field's 4 bytes hold the handle itself, not the characters.
  return static_cast<HSTR>(fmt::load_u32(bytes, 0));
}

}  // namespace

// layout_ is a copy of `layout`, so the variable does not depend on how long the caller keeps it.
// The block gets layout.size bytes, and made() reports whether it could be had.
RecordVariable::RecordVariable(const RecordLayout& layout)
    : layout_(layout), block_(layout.size) {}

RecordVariable::~RecordVariable() { clear(); }

void RecordVariable::clear() {
  // Without a block there is nothing to free or zero.
  if (!made()) return;
  const std::span<uint8_t> bytes = block_.bytes();
  for (const LayoutField& f : layout_.fields) {
    if (f.type != FieldType::kString) continue;
    // 0 and handles that name no string are passed over by HostStrFree.
    HostStrFree(handle_in(bytes.subspan(f.offset, f.width)));
  }
  // Zeroing after the frees leaves handle 0 in every `$` field, so a second clear (the destructor
  // after an explicit call) frees no handle twice.
  std::fill(bytes.begin(), bytes.end(), uint8_t{0});
}

std::string RecordVariable::set_fields(const std::vector<std::string>& values) {
  const std::size_t n = std::min(values.size(), layout_.fields.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Stops at the first value that fails, and the fields before it keep their new contents. A bad
    // third value for a % field reads "value 3 (field type %): ...".
    if (std::string why = set_field(layout_.fields[i], values[i]);
        !why.empty()) {
      return "value " + std::to_string(i + 1) + " (field type " +
             field_type_symbol(layout_.fields[i].type) + "): " + why;
    }
  }
  return {};
}

std::vector<std::string> RecordVariable::field_texts() {
  std::vector<std::string> texts;
  texts.reserve(layout_.fields.size());
  for (const LayoutField& f : layout_.fields) texts.push_back(field_text(f));
  return texts;
}

std::string RecordVariable::set_field(const LayoutField& field,
                                      const std::string& value) {
  // Each field is the `width` bytes at its `offset` in the block.
  const std::span<uint8_t> bytes =
      block_.bytes().subspan(field.offset, field.width);
  if (field.type == FieldType::kFixedString) {
    if (value.size() > field.width) {
      return "longer than the field's " + std::to_string(field.width) +
             " characters";
    }
    // Blanks go in first, then the value over them, so "ab" in a $*5 field becomes "ab" followed
    // by three blanks.
    std::fill(bytes.begin(), bytes.end(), uint8_t{' '});
    std::copy(value.begin(), value.end(), bytes.begin());
    return {};
  }
  if (field.type != FieldType::kString) {
    return set_number(field.type, value, bytes);
  }
  // The length is checked before it is cast to the 16-bit length HostStrNew takes.
  if (value.size() > kMaxHostString) {
    return "longer than " + std::to_string(kMaxHostString) + " bytes";
  }
  const HSTR made =
      HostStrNew(value.data(), static_cast<uint16_t>(value.size()));
  // The new string is made before the old one is freed, so on failure the field keeps its earlier
  // string.
  if (made == 0) return "no host string can be made for it";
  // Freeing the handle the field held before means a repeated set_fields does not leave that
  // string behind unowned.
  HostStrFree(handle_in(bytes));
  (void)fmt::store_u32(bytes, 0, made);
  return {};
}

std::string RecordVariable::field_text(const LayoutField& field) {
  const std::span<const uint8_t> bytes =
      block_.bytes().subspan(field.offset, field.width);
  if (field.type == FieldType::kString) {
    return text_of(handle_in(bytes));
  }
  if (field.type == FieldType::kFixedString) {
    std::size_t n = bytes.size();
    while (n > 0 && bytes[n - 1] == ' ') --n;
    return std::string(bytes.begin(), bytes.begin() + static_cast<long>(n));
  }
  return number_text(field.type, bytes);
}

}  // namespace tools
