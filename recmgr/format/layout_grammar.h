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

}  // namespace recmgr::format

#endif  // ORDX_RECMGR_FORMAT_LAYOUT_GRAMMAR_H
