// strkit/fields/find_field.h - the value search over the fields of a text
// (DS_FINDFIELD), and the ordered comparison behind sorted insertion.
#ifndef ORDX_STRKIT_FIELDS_FIND_FIELD_H
#define ORDX_STRKIT_FIELDS_FIND_FIELD_H

#include <string_view>

namespace strkit::fields {

// Mode bits: the low two choose the match kind, bit 2 folds A-Z.
inline constexpr int kMatchOrdered = 0;
inline constexpr int kMatchWhole = 1;
inline constexpr int kMatchPrefix = 2;
inline constexpr int kMatchContains = 3;
inline constexpr int kMatchKindMask = 3;
inline constexpr int kMatchFoldCase = 4;

// The settled field order: bytes compared as unsigned values, A-Z folded to
// a-z when `fold`; when one text begins the other, the shorter sorts first.
// Returns <0, 0 or >0 as `a` sorts before, with or after `b`.
int compare_ordered(std::string_view a, std::string_view b, bool fold);

// The search of DS_FINDFIELD, with results not yet cut to 16 bits. Fields
// numbered below `first` are skipped.
// Kinds 1-3 give the number of the first field that equals the value (1),
// begins with it, reading on past the field's end when the value is longer
// (2), or holds it (3; an empty value is held by every non-empty field); 0
// when none does. An empty text has one empty field.
// Kind 0 (ordered) gives +k when field k equals the value, -k when field k
// is the first to sort after it, and -(last + 1) when none sorts after it,
// so inserting the value as field |result| keeps a sorted list sorted. For
// this kind an empty text has no field: the result is -1.
// REQUIRES: a non-empty delimiter.
long find_field(std::string_view text, std::string_view delimiter, long first,
                std::string_view value, int mode);

}  // namespace strkit::fields

#endif  // ORDX_STRKIT_FIELDS_FIND_FIELD_H
