// tools/support/key_walk.cc - walking the records in the order of one key.
#include "tools/support/key_walk.h"

#include "include/ordxmgr.h"
#include "tools/support/escape.h"
#include "tools/support/exit_status.h"
#include "tools/support/host_values.h"
#include "tools/support/key_order.h"
#include "tools/support/key_refusal.h"
#include "tools/support/output_state.h"
#include "tools/support/report.h"

namespace tools {
namespace {

class KeyWalker {
 public:
  KeyWalker(const DatasetSession& session, const WalkPlan& plan)
      : session_(session), plan_(plan) {}

  int run(RecordVariable* record,
          const std::function<int(const GetResult&)>& visit) {
    int16_t mode = 0;
    if (const int status = start(mode); status != 0) return status;
    const std::string& bound = condition_key();
    const HostString key(bound);
    if (const int status = check_argument("the key", bound, key); status != 0) {
      return status;
    }
    const int16_t part = plan_.keysOnly ? ORD_KEY_ONLY : ORD_WITH_RECORD;
    for (int64_t count = 0; plan_.limit < 0 || count < plan_.limit; ++count) {
      const auto flags = static_cast<int16_t>(mode | condition() | part);
      const GetResult r =
          call_get(session_, plan_.keyNumber, flags, key, record);
      if (r.code == ORD_NOT_FOUND) return kExitOk;  // no further key
      if (r.code != ORD_OK) return report_stop(r.code, count);
      if (const int status = keep_order(r); status != 0) return status;
      if (const int status = visit(r); status != 0) return status;
      // A reader that closed the output, or a failed write, ends the walk.
      if (const int status = output_status(); status != 0) return status;
      mode = step_mode();
    }
    return kExitOk;
  }

 private:
  int16_t step_mode() const {
    return plan_.reverse ? ORD_GET_PREVIOUS : ORD_GET_NEXT;
  }

  // A failed step after `count` keys: the message names the last key
  // reached, so that a listing cut short is never taken for a whole one.
  int report_stop(int16_t code, int64_t count) const {
    const std::string where = count == 0
                                  ? "cannot read the first key"
                                  : std::string("the walk stopped after '") +
                                        escape_bytes(last_found_) + "' (" +
                                        std::to_string(count) + " key(s) read)";
    const int status = session_.report(where, code);
    return status == kExitOk || status == kExitNotFound ? kExitFailure : status;
  }

  // The key the walk starts at. Forwards: the greater of --from and the
  // prefix (the first step takes it when it is stored). Backwards: the
  // smaller of --from and the first key after every key with the prefix;
  // `inclusive` is false when that bound itself lies outside the range.
  std::string start_key(bool& inclusive) const {
    inclusive = true;
    if (!plan_.reverse) {
      return compare_keys(plan_.from, plan_.prefix) >= 0 ? plan_.from
                                                         : plan_.prefix;
    }
    if (plan_.prefix.empty()) return plan_.from;
    std::string above = key_after_prefix(plan_.prefix);
    if (!plan_.from.empty() &&
        (above.empty() || compare_keys(plan_.from, above) < 0)) {
      return plan_.from;
    }
    inclusive = false;
    return above;
  }

  // Each step's condition on the key found: it starts with the prefix, or
  // it is not past the start.
  int16_t condition() const {
    if (!plan_.prefix.empty()) return ORD_IF_PREFIX;
    if (plan_.from.empty()) return ORD_IF_ANY;
    return plan_.reverse ? ORD_IF_LESS_EQUAL : ORD_IF_GREATER_EQUAL;
  }
  const std::string& condition_key() const {
    return plan_.prefix.empty() ? plan_.from : plan_.prefix;
  }

  // Places the key's position for the first step and sets `mode` to that
  // step's search mode. Without a start key the position goes before the
  // first key (after the last one walking backwards). With one, an equal
  // search places it: on the key when it is stored (the first step then
  // reads it again), else where the key would be.
  int start(int16_t& mode) {
    mode = step_mode();
    bool inclusive = true;
    const std::string from = start_key(inclusive);
    if (from.empty()) return place_at_end();
    if (plan_.reverse && plan_.keyNumber != 0 && inclusive) {
      return place_after_value(from);
    }
    int16_t code = ORD_OK;
    if (const int status = place_at(from, code); status != 0) return status;
    if (code == ORD_OK && inclusive) mode = ORD_GET_CURRENT;
    return kExitOk;
  }

  int place_at_end() {
    const int16_t rc = plan_.reverse
                           ? ODXEOF(session_.handle(), &plan_.keyNumber)
                           : ODXBOF(session_.handle(), &plan_.keyNumber);
    return rc == ORD_OK
               ? kExitOk
               : session_.report(plan_.reverse ? "ODXEOF" : "ODXBOF", rc);
  }

  // An equal search for `key`; `code` is what it gave: ORD_OK (stored) or
  // ORD_NOT_FOUND; any other code is reported unless `quiet`.
  int place_at(const std::string& key, int16_t& code, bool quiet = false) {
    const HostString text(key);
    if (const int status = check_argument("the start key", key, text);
        status != 0) {
      return status;
    }
    const GetResult r = call_get(session_, plan_.keyNumber,
                                 ORD_GET_EQUAL | ORD_KEY_ONLY, text, nullptr);
    code = r.code;
    if (r.code == ORD_OK || r.code == ORD_NOT_FOUND || quiet) return kExitOk;
    return report_key_call(
        session_, std::string("cannot start at '") + escape_bytes(key) + "'",
        r.code, key, plan_.keyNumber);
  }

  // Backwards from the last index entry of the secondary value `value`:
  // entries hold the value, 01h and the primary key, so every entry of the
  // value sorts before value + 02h, and before the next value of its
  // length when value + 02h is longer than the key's values can be.
  int place_after_value(const std::string& value) {
    int16_t code = ORD_OK;
    if (const int status = place_at(value + '\x02', code, true); status != 0) {
      return status;
    }
    if (code == ORD_OK || code == ORD_NOT_FOUND) return kExitOk;
    const std::string next = key_after_prefix(value);
    if (next.empty()) return place_at_end();
    return place_at(next, code);
  }

  // The key as the index orders it: a secondary value is followed by 01h
  // and the primary key.
  std::string index_key(const GetResult& r) const {
    return plan_.keyNumber == 0 ? r.found : r.found + '\x01' + r.primary;
  }

  // Each step must move on in key order. A damaged dataset could otherwise
  // hand the same keys round for ever.
  int keep_order(const GetResult& r) {
    const std::string key = index_key(r);
    if (started_) {
      const int order = compare_keys(last_, key);
      if (plan_.reverse ? order <= 0 : order >= 0) {
        return report_tool_failure(
            std::string("the keys are out of order at '") +
            escape_bytes(r.found) + "' after '" + escape_bytes(last_) +
            "'; the dataset may be damaged (see ordx check)");
      }
    }
    last_ = key;
    last_found_ = r.found;
    started_ = true;
    return kExitOk;
  }

  const DatasetSession& session_;
  const WalkPlan& plan_;
  std::string last_;        // the index key of the step before
  std::string last_found_;  // the key that step found, as printed
  bool started_ = false;
};

}  // namespace

int walk_keys(const DatasetSession& session, const WalkPlan& plan,
              RecordVariable* record,
              const std::function<int(const GetResult&)>& visit) {
  return KeyWalker(session, plan).run(record, visit);
}

}  // namespace tools
