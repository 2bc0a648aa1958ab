// tools/support/layout_check.cc - the record manager's layout check, its
// refusal put in words.
#include "tools/support/layout_check.h"

#include "recmgr/format/header.h"
#include "recmgr/format/header_format.h"

namespace tools {
namespace {

namespace fmt = recmgr::format;
using fmt::LayoutFault;

// Turns a 0-based offset into the 1-based position the message shows: offset 4 gives " at
// character 5".
std::string at(std::size_t offset) {
  return std::string(" at character ") + std::to_string(offset + 1);
}

std::string quoted(char c) { return std::string("'") + c + "'"; }

// The `$*` field at `offset` as written: `$*` and its digits.
std::string fixed_field_text(std::string_view text, std::size_t offset) {
  // Starts just past the two characters of `$*` and takes every digit after them: in "AX$*0&" at
  // offset 2, end goes from 4 to 5 and the text is "$*0".
  std::size_t end = offset + 2;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return std::string(text.substr(offset, end - offset));
}

// Why the record manager refuses `text`, from `r` (for a dataset whose
// first-key slots hold `k` bytes).
std::string refusal_text(std::string_view text, const fmt::LayoutRefusal& r,
                         uint32_t k) {
  // Both names point at the marker's position, not at `r.offset`, so a fault found at the string
  // field still names the X that made it a key.
  const std::string marker = std::string("the X") + at(r.marker);
  const std::string key = std::string("the secondary key") + at(r.marker);
  switch (r.fault) {
    case LayoutFault::kNone:
      break;
    case LayoutFault::kEmpty:
      return "the layout is empty";
    case LayoutFault::kTooLong:
      return std::string("the layout is ") + std::to_string(r.value) +
             " characters long; at most " +
             std::to_string(fmt::kMaxLayoutLength);
    // `r.offset` must index `text` here and in the next two cases, since the character is read
    // straight from it.
    case LayoutFault::kNotInGrammar:
      return quoted(text[r.offset]) + at(r.offset) +
             " starts no field (fields: % & ! # @ $ $*n; X or Xm before a "
             "string field makes it a secondary key)";
    case LayoutFault::kStrayDigit:
      return quoted(text[r.offset]) + at(r.offset) +
             " follows no X or $*: digits give a key length or a string "
             "length";
    case LayoutFault::kMarkedNumber:
      return quoted(text[r.offset]) + at(r.offset) +
             " is a number field; only string fields ($, $*n) can be "
             "secondary keys (" +
             marker + ")";
    case LayoutFault::kKeyWithoutLength:
      return marker + " before '$' needs the longest key value, as in X10$";
    case LayoutFault::kFixedKeyWithLength:
      return marker +
             " before '$*n' takes no length (the key holds n bytes): write "
             "X$*" +
             std::to_string(r.value);
    // The field is quoted as written, digits included, so a width written "$*00" shows as such
    // rather than as "$*0".
    case LayoutFault::kFixedKeyWithoutWidth:
      return std::string("'") + fixed_field_text(text, r.offset) + "'" +
             at(r.offset) + " holds no byte: a secondary key (" + marker +
             ") needs n of 1 or more";
    // `k` is the slot size computed from the key length, which is what the text quotes, not the
    // key length the user gave.
    case LayoutFault::kPrimarySlotTooLarge:
      return std::string("a first-key slot of ") + std::to_string(k) +
             " bytes leaves no room for an index slot";
    // The limit is the largest index slot less its fixed extra bytes and the first-key slot, so a
    // longer primary key leaves secondary keys less room.
    case LayoutFault::kSlotTooLarge:
      return key + " holds values of " + std::to_string(r.value) +
             " bytes; with this primary key length at most " +
             std::to_string(fmt::kMaxIndexSlot - fmt::kIndexSlotExtra - k);
    case LayoutFault::kKeyFieldTooFar:
      return key + " is field " + std::to_string(r.value) +
             "; a secondary key must be one of the first " +
             std::to_string(fmt::kMaxKeyField) + " fields";
    case LayoutFault::kTooManyKeys:
      return key + " is one too many: a layout has at most " +
             std::to_string(fmt::kMaxSecondaryKeys) + " secondary keys";
    case LayoutFault::kNoField:
      return "the layout defines no field";
    case LayoutFault::kTooManyFields:
      return std::string("the layout has ") + std::to_string(r.value) +
             " fields; at most " + std::to_string(fmt::kMaxFields);
  }
  // kNone leaves the switch and gives an empty text, the same as an accepted layout.
  return {};
}

}  // namespace

// K is taken from the header a create would build with this key length, so the check uses the
// record manager's own slot arithmetic and not a copy of it.
uint32_t created_key_slot_size(int key_length) {
  return fmt::new_header(fmt::kCreatedPageSize,
                         static_cast<uint16_t>(key_length), 1, 1)
      .keySlotSize;
}

std::string check_layout_text(std::string_view text, int key_length,
                              fmt::LayoutSummary& summary) {
  // Computed once and given both to the check and to the message, so a refused slot size is
  // explained with the same K it was checked against.
  const uint32_t k = created_key_slot_size(key_length);
  fmt::LayoutRefusal refusal;
  // A zero result means the layout is accepted; `summary` has then been filled by the check.
  if (fmt::check_layout(text, k, summary, refusal) == 0) return {};
  return refusal_text(text, refusal, k);
}

}  // namespace tools
