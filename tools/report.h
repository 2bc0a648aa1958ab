// tools/report.h - how ordx reports a failure on stderr and which exit
// status it gives. Part of the command-line tool.
#ifndef ORDX_TOOLS_REPORT_H
#define ORDX_TOOLS_REPORT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

// The name ODXRETURNCODE gives `code` ("ORD_NOT_FOUND", "ORD_OTHER_ERROR
// (502)"), with the number added to a named code ("ORD_NOT_FOUND (1)").
std::string code_name(int16_t code);

// The exit status for the return code `code` of a failed export:
// kExitNotFound for ORD_NOT_FOUND, else kExitFailure.
int status_of_code(int16_t code);

// Prints "ordx: <what>: <code name>[; <detail>]" to stderr and returns
// status_of_code(code).
int report_code(std::string_view what, int16_t code,
                std::string_view detail = {});

// Prints "ordx: <message>" to stderr and returns kExitUsage.
int report_usage(std::string_view message);

// Prints "ordx: <message>" to stderr and returns kExitFailure.
int report_tool_failure(std::string_view message);

}  // namespace tools

#endif  // ORDX_TOOLS_REPORT_H
