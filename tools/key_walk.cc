// tools/key_walk.cc - walking the records in the order of one key.
#include "tools/key_walk.h"

#include "include/ordxmgr.h"
#include "tools/escape.h"
#include "tools/exit_status.h"
#include "tools/host_values.h"
#include "tools/key_order.h"
#include "tools/report.h"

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
      if (r.code != ORD_OK) return session_.report("ODXGET", r.code);
      if (const int status = keep_order(r); status != 0) return status;
      if (const int status = visit(r); status != 0) return status;
      mode = step_mode();
    }
    return kExitOk;
  }

 private:
  int16_t step_mode() const {
    return plan_.reverse ? ORD_GET_PREVIOUS : ORD_GET_NEXT;
  }

  // The key the walk starts at: the greater of --from and the prefix.
  const std::string& start_key() const {
    return compare_keys(plan_.from, plan_.prefix) >= 0 ? plan_.from
                                                       : plan_.prefix;
  }

  // Each step's condition on the key found: it starts with the prefix, or
  // it is not below the start.
  int16_t condition() const {
    if (!plan_.prefix.empty()) return ORD_IF_PREFIX;
    return plan_.from.empty() ? ORD_IF_ANY : ORD_IF_GREATER_EQUAL;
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
    const std::string& from = start_key();
    if (from.empty()) {
      const int16_t rc = plan_.reverse
                             ? ODXEOF(session_.handle(), &plan_.keyNumber)
                             : ODXBOF(session_.handle(), &plan_.keyNumber);
      return rc == ORD_OK
                 ? kExitOk
                 : session_.report(plan_.reverse ? "ODXEOF" : "ODXBOF", rc);
    }
    const HostString key(from);
    if (const int status = check_argument("the start key", from, key);
        status != 0) {
      return status;
    }
    const GetResult r = call_get(session_, plan_.keyNumber,
                                 ORD_GET_EQUAL | ORD_KEY_ONLY, key, nullptr);
    if (r.code == ORD_OK) mode = ORD_GET_CURRENT;
    if (r.code == ORD_OK || r.code == ORD_NOT_FOUND) return kExitOk;
    return session_.report("cannot start at '" + escape_bytes(from) + "'",
                           r.code);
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
            "the keys are out of order at '" + escape_bytes(r.found) +
            "' after '" + escape_bytes(last_) +
            "'; the dataset may be damaged (see ordx check)");
      }
    }
    last_ = key;
    started_ = true;
    return kExitOk;
  }

  const DatasetSession& session_;
  const WalkPlan& plan_;
  std::string last_;  // the index key of the step before
  bool started_ = false;
};

}  // namespace

int walk_keys(const DatasetSession& session, const WalkPlan& plan,
              RecordVariable* record,
              const std::function<int(const GetResult&)>& visit) {
  return KeyWalker(session, plan).run(record, visit);
}

}  // namespace tools
