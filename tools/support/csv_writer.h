// tools/support/csv_writer.h - fields written as comma-separated values, quoted
// as RFC 4180 has it only where they need it. Part of the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_CSV_WRITER_H
#define ORDX_TOOLS_SUPPORT_CSV_WRITER_H

#include <string>
#include <string_view>
#include <vector>

namespace tools {

// `text` in double quotes, its double quotes doubled.
std::string csv_quoted(std::string_view text);

// `text` as a CSV field: quoted when it holds a comma, a double quote, a
// CR or an LF, or starts or ends with a blank or a tab; else as it is.
std::string csv_field(std::string_view text);

// The fields, each already written as a CSV field, joined by commas and
// ended with LF.
std::string csv_line(const std::vector<std::string>& fields);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_CSV_WRITER_H
