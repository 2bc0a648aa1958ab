// tools/support/key_walk.h - a walk over the records in the order of one key
// (ODXBOF or ODXEOF, then ODXGET next or previous), optionally over a range
// of keys: from a key on, only keys with a prefix, at most a number of
// them. Part of the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_KEY_WALK_H
#define ORDX_TOOLS_SUPPORT_KEY_WALK_H

#include <cstdint>
#include <functional>
#include <string>

#include "tools/support/dataset_session.h"
#include "tools/support/get_call.h"
#include "tools/support/record_variable.h"

namespace tools {

struct WalkPlan {
  int16_t keyNumber = 0;  // 0 the primary key, n the secondary key of field n
  bool reverse = false;   // from the last key (in the range) backwards
  bool keysOnly = false;  // ODXGET reads the keys, not the records
  std::string from;       // start at the first key >= from (<= from
                          // backwards); "": the first (the last)
  std::string prefix;     // only keys that start with it ("": every key)
  int64_t limit = -1;     // at most this many keys (negative: no limit)
};

// Calls `visit` with each key ODXGET finds, in key order, `record` holding
// its record unless plan.keysOnly (`record` may then be null); `visit`
// returns 0 to go on, or an exit status that ends the walk. Keys and the
// prefix compare as the record manager orders keys (A-Z as a-z). Returns 0
// or the exit status of the failure it reported: an ODXGET or start
// failure, or keys out of order (a damaged dataset).
int walk_keys(const DatasetSession& session, const WalkPlan& plan,
              RecordVariable* record,
              const std::function<int(const GetResult&)>& visit);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_KEY_WALK_H
