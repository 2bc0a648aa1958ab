// tools/support/layout_check.h - a layout text checked as the record manager
// will check it (recmgr/format/layout_grammar.h) for a dataset with primary
// keys of a given length, so that `ordx create` can say what is wrong and at
// which character before it hands the layout over. Part of the command-line
// tool.
#ifndef ORDX_TOOLS_SUPPORT_LAYOUT_CHECK_H
#define ORDX_TOOLS_SUPPORT_LAYOUT_CHECK_H

#include <cstdint>
#include <string>
#include <string_view>

#include "recmgr/format/layout_grammar.h"

namespace tools {

// The longest primary key a dataset stores: a first-key slot holds at most
// 255 bytes, three of them its own.
inline constexpr int kMaxKeyLength = 252;

// The first-key slot size (K) a create gives a dataset with primary keys
// of `key_length` bytes, which its layout is checked against.
// REQUIRES: 1 <= key_length <= kMaxKeyLength.
uint32_t created_key_slot_size(int key_length);

// Checks `text` for a dataset with primary keys of `key_length` bytes and
// fills `summary` (its fields and secondary keys). Returns an empty text
// when the record manager accepts the layout, or why it refuses it,
// naming the character (1-based) where the fault is.
// REQUIRES: 1 <= key_length <= kMaxKeyLength.
std::string check_layout_text(std::string_view text, int key_length,
                              recmgr::format::LayoutSummary& summary);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_LAYOUT_CHECK_H
