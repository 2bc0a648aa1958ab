// recmgr/format/layout_grammar.h - the record layout as a dataset defines it:
// the grammar (field types and key markers) and its limits, checked in one
// walk that also finds the secondary key fields. Part of the format layer.
//
//   blank, comma      separators
//   % & ! # @         numeric fields (2, 4, 4, 8, 8 bytes)
//   $                 variable-length string field
//   $*n               fixed-length string field of n characters
//   X or x, digits m  the next field is a secondary key, values up to m
//
// A marker before `$` needs m above 0; before `$*n` it takes no digits and
// n must be above 0; before a numeric field it is refused. Digits stand
// only right after a marker or after `$*`.
#ifndef ORDX_RECMGR_FORMAT_LAYOUT_GRAMMAR_H
#define ORDX_RECMGR_FORMAT_LAYOUT_GRAMMAR_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace recmgr::format {

inline constexpr std::size_t kMaxLayoutLength = 250;
inline constexpr int kMaxFields = 250;
inline constexpr int kMaxSecondaryKeys = 80;
// The highest field number a secondary key may have (its tag is 60h + 157,
// FDh, just below the primary key's tag).
inline constexpr int kMaxKeyField = 157;
// The largest index key slot: keySlotSize after the layout is defined.
inline constexpr uint32_t kMaxIndexSlot = 258;
// An index key slot holds the key, its tag and separator, and the
// primary key's slot overhead: S = longest value + K + 2.
inline constexpr uint32_t kIndexSlotExtra = 2;

// A secondary key field found in a layout.
struct KeyField {
  int field = 0;           // its field number (1-based): the key number
  uint16_t maxLength = 0;  // m for `$`, n for `$*n`
};

// What a layout defines.
struct LayoutSummary {
  int fields = 0;
  int keys = 0;
  int lastKey = 0;        // field number of the last key field, 0 for none
  uint32_t slotSize = 0;  // S: the index key slot the keys need
  std::array<KeyField, kMaxSecondaryKeys> keyFields{};  // the first `keys`
};

// Why a layout was refused. Each names the byte offset (0-based) it
// concerns in LayoutRefusal::offset:
enum class LayoutFault {
  kNone,                  // accepted
  kEmpty,                 // no character; offset 0
  kTooLong,               // above 250 characters; offset 250, value the
                          // length
  kNotInGrammar,          // a character that starts no field
  kStrayDigit,            // a digit after neither a marker nor `$*`
  kMarkedNumber,          // a numeric field after a marker
  kKeyWithoutLength,      // `$` after a marker without m or with m = 0
  kFixedKeyWithLength,    // the `$` of `$*n` after a marker with digits;
                          // value n
  kFixedKeyWithoutWidth,  // the `$` of `$*n` after a marker, n = 0 or no
                          // digits
  kPrimarySlotTooLarge,   // K + 2 above 258 before any key; offset 0
  kSlotTooLarge,          // the marker (for `$`) or the `$` (for `$*n`)
                          // whose key value makes S above 258; value m
                          // or n
  kKeyFieldTooFar,        // the `$` of a key field past field 157; value
                          // its field number
  kTooManyKeys,           // the `$` of the 81st key field; value 81
  kNoField,               // no field at all; offset the layout's length
  kTooManyFields,         // above 250 fields; offset the layout's
                          // length, value the field count
};

// The first fault of a refused layout in the order of its text (a limit
// passed by one key is reported there even when a later character is
// outside the grammar).
struct LayoutRefusal {
  LayoutFault fault = LayoutFault::kNone;
  std::size_t offset = 0;  // the byte at fault, as listed above
  std::size_t marker = 0;  // the X of the key concerned, for a fault of a
                           // key (kMarkedNumber to kTooManyKeys, except
                           // kPrimarySlotTooLarge)
  uint32_t value = 0;      // the number at fault, as listed above
};

// Reads the decimal digits at `pos` of `text` (none gives 0), moving `pos`
// past them. Saturates at UINT32_MAX instead of wrapping.
uint32_t read_digits(std::string_view text, std::size_t& pos);

// Walks `layout` (X and x both accepted) for a dataset whose keySlotSize
// is `key_slot_size` (K) and fills `summary`. Returns 0, or kOrdBadFormat
// (5) for an empty layout or one longer than 250 characters, a character
// outside the grammar, a marker misused as described above, or a layout
// beyond the limits: S above 258, a key field past field 157, more than 80
// keys, fewer than 1 or more than 250 fields.
[[nodiscard]] int check_layout(std::string_view layout, uint32_t key_slot_size,
                               LayoutSummary& summary);

// The same check, saying in `refusal` why and where a layout is refused:
// the return code is the one above, and `refusal.fault` is kNone exactly
// when it is 0. `summary` is filled exactly as by the call above.
[[nodiscard]] int check_layout(std::string_view layout, uint32_t key_slot_size,
                               LayoutSummary& summary, LayoutRefusal& refusal);

}  // namespace recmgr::format

#endif  // ORDX_RECMGR_FORMAT_LAYOUT_GRAMMAR_H
