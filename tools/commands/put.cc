// tools/commands/put.cc - `ordx put`: stores a record under its primary key
// (ODXPUT), its values given one per layout field.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "include/ordxmgr.h"
#include "tools/commands/commands.h"
#include "tools/support/dataset_info.h"
#include "tools/support/dataset_session.h"
#include "tools/support/escape.h"
#include "tools/support/exit_status.h"
#include "tools/support/host_values.h"
#include "tools/support/key_refusal.h"
#include "tools/support/record_put.h"
#include "tools/support/record_variable.h"
#include "tools/support/report.h"

namespace tools {
namespace {

struct PutOptions {
  std::string name;
  std::string key;
  // Holds one value per layout field, in layout order. fill_record decides what a wrong count
  // means.
  std::vector<std::string> values;
  // Starts as ORD_PUT_ANY; add_put_mode_option binds it to the command line.
  int mode = ORD_PUT_ANY;
};

// Steps run in order: read the layout, make the record variable, fill it, put it. A failure at any
// step returns that step's status, and nothing is stored.
int store_record(DatasetSession& session, const PutOptions& o,
                 const HostString& key) {
  RecordLayout layout;
  if (const int status = read_dataset_layout(session, layout); status != 0) {
    return status;
  }
  RecordVariable record(layout);
  if (!record.made()) {
    return report_tool_failure("cannot make the record variable");
  }
  // fill_record returns an empty text on success; otherwise its text, the reason, is reported as a
  // usage error.
  if (const std::string why = fill_record(layout, o.values, record);
      !why.empty()) {
    return report_usage(why);
  }
  if (const int16_t rc = put_record(session, key, record, o.mode);
      rc != ORD_OK) {
    // report_put also gets the key and the values, so its message can show what was refused.
    return report_put(session, "cannot put '" + escape_bytes(o.key) + "'", rc,
                      o.key, o.values);
  }
  return kExitOk;
}

int run_put(const PutOptions& o) {
  // The key is checked before the dataset opens, so a key that cannot be held never opens it.
  const HostString key(o.key);
  if (const int status = check_argument("KEY", o.key, key); status != 0) {
    return status;
  }
  return with_dataset(o.name, [&](DatasetSession& session) {
    return store_record(session, o, key);
  });
}

}  // namespace

Command add_put_command(CLI::App& app) {
  auto o = std::make_shared<PutOptions>();
  CLI::App* sub = app.add_subcommand(
      "put", "Store a record: one VALUE per field of the dataset's layout");
  sub->add_option("NAME", o->name, "The dataset's name or path")->required();
  sub->add_option("KEY", o->key, "The primary key")->required();
  sub->add_option("VALUE", o->values,
                  "The fields in layout order (when a key or value starts "
                  "with '-' and is no number, put -- before NAME)");
  add_put_mode_option(*sub, o->mode);
  return {sub, [o] { return run_put(*o); }};
}

}  // namespace tools
