// tools/support/key_refusal.cc - the reason a key or secondary key value was
// refused, with the limit of its key.
#include "tools/support/key_refusal.h"

#include "include/ordxmgr.h"
#include "tools/support/dataset_info.h"
#include "tools/support/escape.h"
#include "tools/support/exit_status.h"
#include "tools/support/layout_check.h"
#include "tools/support/report.h"

namespace tools {
namespace {

// The longest value of each key of the open dataset: [0] the primary key,
// [n] the secondary key of field n (0 when field n is none). Empty when
// they cannot be read; nothing is reported then.
std::vector<uint32_t> key_limits(const DatasetSession& session) {
  // Limits are returned only when the info reads, the key length lies in 1..kMaxKeyLength and the
  // layout text passes its check. Otherwise the result is empty, and callers fall back to the
  // session's own report.
  DatasetInfo info;
  recmgr::format::LayoutSummary summary;
  if (read_dataset_info_quietly(session, info) != ORD_OK ||
      info.keyLength < 1 || info.keyLength > kMaxKeyLength ||
      !check_layout_text(info.layout, info.keyLength, summary).empty()) {
    return {};
  }
  // The vector is indexed by field number, hence fields + 1 entries; fields without a secondary
  // key stay 0. Example: keyLength 12 and 3 fields, with a key of max 20 on field 2, give {12, 0,
  // 20, 0}.
  std::vector<uint32_t> limits(static_cast<std::size_t>(summary.fields) + 1, 0);
  limits[0] = static_cast<uint32_t>(info.keyLength);
  for (int n = 0; n < summary.keys; ++n) {
    const recmgr::format::KeyField& key =
        summary.keyFields[static_cast<std::size_t>(n)];
    limits[static_cast<std::size_t>(key.field)] = key.maxLength;
  }
  return limits;
}

int report_fault(std::string_view what, int16_t code,
                 const std::string& fault) {
  return report_usage(std::string(what) + ": " + fault + " [" +
                      code_name(code) + "]");
}

}  // namespace

// Checks run in order: empty, too long, then the first 00h or 01h byte, counted from 1 (e.g. "ab"
// then 00h is faulted at byte 3). An empty result means the key passes all three.
std::string key_fault(std::string_view what, std::string_view key,
                      uint32_t max_length, bool secondary) {
  const std::string name(what);
  if (key.empty()) return name + " is empty";
  if (key.size() > max_length) {
    return name + " is " + std::to_string(key.size()) +
           " bytes long; the dataset's " +
           (secondary ? "secondary key" : "keys") + " hold" +
           (secondary ? "s" : "") + " at most " + std::to_string(max_length) +
           " bytes";
  }
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (key[i] == '\0' || key[i] == '\x01') {
      return name + " holds the byte " + escape_bytes(key.substr(i, 1)) +
             " at byte " + std::to_string(i + 1) +
             "; a key cannot hold 00h or 01h";
    }
  }
  return {};
}

int report_key_call(const DatasetSession& session, std::string_view what,
                    int16_t code, std::string_view key, int key_number) {
  // Only ORD_INVALID_KEY gets a detailed reason. A negative key_number becomes a huge size_t and
  // fails the bound. A secondary key number must have a nonzero limit. When key_fault finds
  // nothing, the plain session report is used.
  if (code == ORD_INVALID_KEY) {
    const std::vector<uint32_t> limits = key_limits(session);
    const auto n = static_cast<std::size_t>(key_number);
    if (n < limits.size() && (n == 0 || limits[n] > 0)) {
      const std::string fault = key_fault("the key", key, limits[n], n != 0);
      if (!fault.empty()) return report_fault(what, code, fault);
    }
  }
  return session.report(what, code);
}

std::string put_fault(const DatasetSession& session, int16_t code,
                      std::string_view key,
                      const std::vector<std::string>& values) {
  // Other codes and unreadable limits give no reason. For a secondary key, values[n - 1] is field
  // n's text; empty values and fields without a key are skipped, and the first faulting value
  // wins.
  if (code != ORD_INVALID_KEY && code != ORD_INVALID_SECONDARY_KEY) return {};
  const std::vector<uint32_t> limits = key_limits(session);
  if (limits.empty()) return {};
  if (code == ORD_INVALID_KEY) {
    return key_fault("the key", key, limits[0], false);
  }
  for (std::size_t n = 1; n < limits.size() && n <= values.size(); ++n) {
    if (limits[n] == 0 || values[n - 1].empty()) continue;
    std::string fault = key_fault(
        std::string("value ") + std::to_string(n) + " (a secondary key)",
        values[n - 1], limits[n], true);
    if (!fault.empty()) return fault;
  }
  return {};
}

// A found reason is reported as a usage error with the code's name; otherwise the session reports
// the code itself.
int report_put(const DatasetSession& session, std::string_view what,
               int16_t code, std::string_view key,
               const std::vector<std::string>& values) {
  const std::string fault = put_fault(session, code, key, values);
  if (fault.empty()) return session.report(what, code);
  return report_fault(what, code, fault);
}

}  // namespace tools
