// strkit/common/byte_rules.h - the toolkit's byte classes: which bytes have a
// case, how A-Z fold, what counts as a blank or a word separator. Shared by
// the delimited fields and the text utilities.
#ifndef ORDX_STRKIT_COMMON_BYTE_RULES_H
#define ORDX_STRKIT_COMMON_BYTE_RULES_H

#include "recmgr/format/key_order.h"

namespace strkit::common {

// Only the ASCII letters have a case; bytes from 0x80 up have none.
constexpr bool is_upper_ascii(unsigned char b) { return b >= 'A' && b <= 'Z'; }
constexpr bool is_lower_ascii(unsigned char b) { return b >= 'a' && b <= 'z'; }

// A-Z to a-z; every other byte as it is: the record manager's key fold, so
// that a folded find agrees with a dataset's key order.
constexpr unsigned char fold_ascii(unsigned char b) {
  return recmgr::format::fold_key_byte(b);
}

// a-z to A-Z; every other byte as it is.
constexpr unsigned char upper_ascii(unsigned char b) {
  return is_lower_ascii(b) ? static_cast<unsigned char>(b - ('a' - 'A')) : b;
}

// The one blank: the space (0x20). Tab, CR and LF are ordinary bytes.
constexpr bool is_blank(unsigned char b) { return b == ' '; }

// The bytes after which a word starts when words are capitalised: space,
// `.`, `,`, `;`, `/`, tab, line feed and carriage return.
constexpr bool is_word_separator(unsigned char b) {
  return b == ' ' || b == '.' || b == ',' || b == ';' || b == '/' ||
         b == '\t' || b == '\n' || b == '\r';
}

// The same byte once A-Z are folded (when `fold`), else only the same byte.
constexpr bool same_byte(unsigned char a, unsigned char b, bool fold) {
  return fold ? fold_ascii(a) == fold_ascii(b) : a == b;
}

}  // namespace strkit::common

#endif  // ORDX_STRKIT_COMMON_BYTE_RULES_H
