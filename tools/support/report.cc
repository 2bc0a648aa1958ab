// tools/support/report.cc - failure messages and exit statuses of ordx.
#include "tools/support/report.h"

#include <iostream>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "tools/support/code_meaning.h"
#include "tools/support/exit_status.h"
#include "tools/support/host_values.h"

namespace tools {

std::string code_name(int16_t code) {
  const std::string number = std::to_string(code);
  // Codes outside ORD_OK..ORD_OUT_OF_FILE_HANDLES are not passed to ODXRETURNCODE and get only
  // their number.
  if (code < ORD_OK || code > ORD_OUT_OF_FILE_HANDLES) return "code " + number;
  const HSTR name = ODXRETURNCODE(&code);
  std::string text = text_of(name);
  // The name comes back as a host string, which is freed once its text has been copied.
  HostStrFree(name);
  if (text.empty()) return "code " + number;
  return text + " (" + number + ")";
}

std::string describe_code(int16_t code) {
  return code_meaning(code) + " [" + code_name(code) + "]";
}

int status_of_code(int16_t code) {
  // Only ORD_NOT_FOUND has an exit status of its own.
  return code == ORD_NOT_FOUND ? kExitNotFound : kExitFailure;
}

int report_code(std::string_view what, int16_t code, std::string_view detail) {
  // For example, report_code("get", ORD_NOT_FOUND, "key k") prints "ordx: get: not found; key k
  // [ORD_NOT_FOUND (1)]".
  std::cerr << "ordx: " << what << ": " << code_meaning(code);
  if (!detail.empty()) std::cerr << "; " << detail;
  std::cerr << " [" << code_name(code) << "]\n";
  return status_of_code(code);
}

int report_status(std::string_view message, int status) {
  std::cerr << "ordx: " << message << '\n';
  return status;
}

int report_usage(std::string_view message) {
  // Usage and tool failures print the same way and differ only in the status they return.
  return report_status(message, kExitUsage);
}

int report_tool_failure(std::string_view message) {
  return report_status(message, kExitFailure);
}

}  // namespace tools
