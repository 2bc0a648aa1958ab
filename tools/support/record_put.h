// tools/support/record_put.h - storing one record with ODXPUT: the values given
// as text filled into a record variable field by field, and the put modes the
// commands that store records offer. Part of the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_RECORD_PUT_H
#define ORDX_TOOLS_SUPPORT_RECORD_PUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/support/dataset_session.h"
#include "tools/support/host_values.h"
#include "tools/support/record_layout.h"
#include "tools/support/record_variable.h"

namespace CLI {
class App;
}

namespace tools {

// Fills `record` with `values`, one per field of `layout`, each parsed
// and range-checked by its field's type. Returns an empty text, or why the
// values cannot be stored (their number, or the first that does not fit).
// REQUIRES: record.made().
std::string fill_record(const RecordLayout& layout,
                        const std::vector<std::string>& values,
                        RecordVariable& record);

// ODXPUT of `record` under `key` with the put mode `mode` (ORD_PUT_);
// returns its code.
int16_t put_record(const DatasetSession& session, const HostString& key,
                   RecordVariable& record, int mode);

// Adds the option `--mode any|add|replace` to `sub`, parsed into `mode`
// as an ORD_PUT_ value (ORD_PUT_ANY when not given).
void add_put_mode_option(CLI::App& sub, int& mode);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_RECORD_PUT_H
