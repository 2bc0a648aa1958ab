// tools/layout_rules.h - a layout text checked before `ordx create` hands
// it to the record manager: the grammar and the limits the record manager
// keeps, and what the tool cannot store, each refusal saying what is wrong
// and at which character. Part of the command-line tool.
//
//   blank, comma        separators; every comma follows a field and is
//                       followed by one
//   % & ! # @           number fields
//   $                   a string field
//   $*n                 a string of at most n bytes, n from 1
//   Xm before $, X      the field is a secondary key whose values hold at
//   before $*n          most m (n) bytes (x as well)
//
// Limits: at most 250 characters and 250 fields, at most 80 secondary keys,
// none after field 157, and m + min(key length + 3, 255) <= 256 for every
// secondary key (its index entries share the first-key slots).
#ifndef ORDX_TOOLS_LAYOUT_RULES_H
#define ORDX_TOOLS_LAYOUT_RULES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The longest primary key a dataset stores: a first-key slot holds at most
// 255 bytes, three of them its own.
inline constexpr int kMaxKeyLength = 252;

// One field of a layout and the longest value of its secondary key (0 when
// it is none).
struct FieldRule {
  char symbol = '$';
  uint32_t keyLength = 0;
};

// Reads `text` for a dataset with primary keys of `key_length` bytes into
// `fields`. Returns an empty text, or why the layout cannot be stored,
// naming the character (1-based) where the fault is.
std::string check_layout_text(std::string_view text, int key_length,
                              std::vector<FieldRule>& fields);

// The longest secondary key value a dataset with primary keys of
// `key_length` bytes can have.
uint32_t max_secondary_length(int key_length);

}  // namespace tools

#endif  // ORDX_TOOLS_LAYOUT_RULES_H
