// tools/support/transfer_escape.h - the text form of stored bytes in the files
// `ordx export` writes and `ordx import` reads: UTF-8 stays as it is, and
// only what a text file cannot carry is escaped. Part of the command-line
// tool.
//
// The backslash is written \\; a byte that is not part of a valid UTF-8
// sequence, and a control byte other than tab, CR and LF (00h-08h, 0Bh,
// 0Ch, 0Eh-1Fh, 7Fh), is written \xHH (two hex digits). Every other byte
// stays as it is. Reading back, \\ and \xHH (either letter case) are the
// only sequences a backslash starts.
#ifndef ORDX_TOOLS_SUPPORT_TRANSFER_ESCAPE_H
#define ORDX_TOOLS_SUPPORT_TRANSFER_ESCAPE_H

#include <string>
#include <string_view>

namespace tools {

// `bytes` in the text form: valid UTF-8 with no control byte but tab, CR
// and LF.
std::string escape_for_transfer(std::string_view bytes);

// Undoes escape_for_transfer: writes the bytes `text` stands for to
// `bytes`. Returns an empty text, or why `text` cannot be read (a
// backslash that starts neither \\ nor \xHH).
std::string unescape_transfer(std::string_view text, std::string& bytes);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_TRANSFER_ESCAPE_H
