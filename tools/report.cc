// tools/report.cc - failure messages and exit statuses of ordx.
#include "tools/report.h"

#include <iostream>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "tools/exit_status.h"
#include "tools/host_values.h"

namespace tools {

// Asks the record manager for the code's name, copies it out before freeing the host string, and
// falls back to "return code N" when no name comes back; a name holding no '(' gets " (N)"
// appended.
std::string code_name(int16_t code) {
  const HSTR name = ODXRETURNCODE(&code);
  std::string text = text_of(name);
  HostStrFree(name);
  const std::string number = std::to_string(code);
  if (text.empty()) return "return code " + number;
  // The generic form already carries the number.
  if (text.find('(') == std::string::npos) text += " (" + number + ")";
  return text;
}

int status_of_code(int16_t code) {
  return code == ORD_NOT_FOUND ? kExitNotFound : kExitFailure;
}

// Writes the whole message as one stderr line, adding the detail only when one is given, then
// returns status_of_code so that callers can return the result directly as their exit status.
int report_code(std::string_view what, int16_t code, std::string_view detail) {
  std::cerr << "ordx: " << what << ": " << code_name(code);
  if (!detail.empty()) std::cerr << "; " << detail;
  std::cerr << '\n';
  return status_of_code(code);
}

int report_usage(std::string_view message) {
  std::cerr << "ordx: " << message << '\n';
  return kExitUsage;
}

int report_tool_failure(std::string_view message) {
  std::cerr << "ordx: " << message << '\n';
  return kExitFailure;
}

}  // namespace tools
