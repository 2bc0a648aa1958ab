// tools/support/escape.h - bytes shown as text: what ordx prints for keys,
// fields and notes. Part of the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_ESCAPE_H
#define ORDX_TOOLS_SUPPORT_ESCAPE_H

#include <string>
#include <string_view>

namespace tools {

// `bytes` with every byte outside 20h..7Eh written as \xHH (two upper-case
// hex digits) and the backslash as \\, so that a field never holds a tab
// or a line break and every byte can be read back from the text.
std::string escape_bytes(std::string_view bytes);

// Appends `byte` as \xHH (two upper-case hex digits) to `out`.
void append_hex_escape(unsigned char byte, std::string& out);

// `text` as one word of a POSIX shell command, for a command line ordx
// suggests: as it is when it is not empty and holds only letters, digits
// and _ @ % + = : , . / -, else in single quotes (a quote inside as '\'').
std::string shell_word(std::string_view text);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_ESCAPE_H
