// tools/support/get_call.h - one ODXGET call with output variables of its own.
// Part of the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_GET_CALL_H
#define ORDX_TOOLS_SUPPORT_GET_CALL_H

#include <cstdint>
#include <string>

#include "tools/support/dataset_session.h"
#include "tools/support/host_values.h"
#include "tools/support/record_variable.h"

namespace tools {

struct GetResult {
  int16_t code = 0;     // what ODXGET returned
  std::string found;    // the key found (the key given for an equal search)
  std::string primary;  // the primary key of the record found
};

// ODXGET of key `key_number` with `flags` and the key `key`, into fresh
// key variables and, when `record` is given, into `record` (cleared
// first). The outputs hold what ODXGET assigned to them. A key variable
// that cannot be made gives ORD_OUT_OF_MEMORY without a call.
GetResult call_get(const DatasetSession& session, int16_t key_number,
                   int16_t flags, const HostString& key,
                   RecordVariable* record);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_GET_CALL_H
