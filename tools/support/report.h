// tools/support/report.h - how ordx reports a failure on stderr and which exit
// status it gives. Part of the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_REPORT_H
#define ORDX_TOOLS_SUPPORT_REPORT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

// The name ODXRETURNCODE gives `code` with its number: "ORD_NOT_FOUND (1)"
// for a named code, "code 502" for the others (whose generic name,
// "ORD_OTHER_ERROR (502)", says nothing more than the number).
std::string code_name(int16_t code);

// `code` as a message shows it: its meaning in words, then its name in
// brackets ("not found [ORD_NOT_FOUND (1)]").
std::string describe_code(int16_t code);

// The exit status for the return code `code` of a failed export:
// kExitNotFound for ORD_NOT_FOUND, else kExitFailure.
int status_of_code(int16_t code);

// Prints "ordx: <what>: <meaning>[; <detail>] [<code name>]" to stderr
// and returns status_of_code(code).
int report_code(std::string_view what, int16_t code,
                std::string_view detail = {});

// Prints "ordx: <message>" to stderr and returns kExitUsage.
int report_usage(std::string_view message);

// Prints "ordx: <message>" to stderr and returns kExitFailure.
int report_tool_failure(std::string_view message);

// Prints "ordx: <message>" to stderr and returns `status`.
int report_status(std::string_view message, int status);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_REPORT_H
