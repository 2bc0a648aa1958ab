// tools/support/json_output.h - what ordx prints with --json: one JSON value on
// one line, stored bytes as text in the form escape_for_transfer gives
// (UTF-8 as it is, the backslash doubled, other bytes as \xHH), so that the
// output is always valid JSON. Part of the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_JSON_OUTPUT_H
#define ORDX_TOOLS_SUPPORT_JSON_OUTPUT_H

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tools {

using Json = nlohmann::ordered_json;

// The JSON string of stored bytes (a key, a field, a note, a message
// naming them).
Json json_bytes(std::string_view bytes);

// Writes `value` and a line break to stdout.
void print_json(const Json& value);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_JSON_OUTPUT_H
