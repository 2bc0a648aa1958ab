// tools/support/record_line.h - the lines ordx prints: one record (or key, or
// name) per line, its columns separated by tabs, every column escaped.
// Part of the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_RECORD_LINE_H
#define ORDX_TOOLS_SUPPORT_RECORD_LINE_H

#include <string>
#include <vector>

namespace tools {

// Writes `columns`, escaped (escape_bytes) and tab-separated, and a line
// break to stdout.
void print_line(const std::vector<std::string>& columns);

// Writes the keys `keys`, then the fields `fields`, as one line.
void print_record(std::vector<std::string> keys,
                  const std::vector<std::string>& fields);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_RECORD_LINE_H
