// recmgr/files/blanks.h - blank handling of keys, values and note names,
// in place in NUL-terminated text. Part of the file layer; only the space
// 0x20 is a blank (tabs and other control bytes are kept).
#ifndef ORDX_RECMGR_FILES_BLANKS_H
#define ORDX_RECMGR_FILES_BLANKS_H

namespace recmgr::files {

inline constexpr char kBlank = ' ';

// Sets every trailing blank to NUL; an all-blank text becomes empty.
// Returns `text`. REQUIRES: `text` is NUL-terminated and writable.
char* trim_right(char* text);

// Moves the text down over its leading blanks. Returns `text`.
// REQUIRES: as trim_right.
char* trim_left(char* text);

// Removes leading and trailing blanks and reduces every inner run of
// blanks to one. Returns `text`. REQUIRES: as trim_right.
char* normalize_blanks(char* text);

}  // namespace recmgr::files

#endif  // ORDX_RECMGR_FILES_BLANKS_H
