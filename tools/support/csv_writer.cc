// tools/support/csv_writer.cc - writing comma-separated values.
#include "tools/support/csv_writer.h"

namespace tools {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Empty text stays unquoted, so an empty field is written as nothing between commas; a leading or
// trailing blank or tab forces quotes.
bool needs_quotes(std::string_view text) {
  if (text.empty()) return false;
  if (is_blank(text.front()) || is_blank(text.back())) return true;
  return text.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace

// Each double quote is written twice, so a"b comes out as "a""b".
std::string csv_quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csv_field(std::string_view text) {
  return needs_quotes(text) ? csv_quoted(text) : std::string(text);
}

// Adds no quoting of its own, so callers pass csv_field results; an empty vector yields a lone LF.
std::string csv_line(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) line += ',';
    line += fields[i];
  }
  line += '\n';
  return line;
}

}  // namespace tools
