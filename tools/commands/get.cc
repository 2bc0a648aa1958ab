// tools/commands/get.cc - `ordx get`: the record under a key (ODXGET, equal
// search), printed as its primary key and its fields.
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
#include "tools/support/get_call.h"
#include "tools/support/host_values.h"
#include "tools/support/json_output.h"
#include "tools/support/key_refusal.h"
#include "tools/support/record_line.h"
#include "tools/support/record_variable.h"
#include "tools/support/report.h"

namespace tools {
namespace {

struct GetOptions {
  std::string name;
  std::string key;
  int keyNumber = 0;
  bool json = false;
};

// {"key":PRIMARY,"fields":[FIELD,...]}, the fields as the text form prints
// them.
void print_record_json(const std::string& primary,
                       const std::vector<std::string>& fields) {
  // The fields keep their layout order, and each one goes through json_bytes, as the key does.
  Json list = Json::array();
  for (const std::string& f : fields) list.push_back(json_bytes(f));
  print_json({{"key", json_bytes(primary)}, {"fields", list}});
}

int get_record(DatasetSession& session, const GetOptions& o,
               const HostString& key) {
  // The layout is read from the open dataset and the record variable is built from it, so the
  // printed fields follow this dataset's layout.
  RecordLayout layout;
  if (const int status = read_dataset_layout(session, layout); status != 0) {
    return status;
  }
  RecordVariable record(layout);
  if (!record.made()) {
    return report_tool_failure("cannot make the record variable");
  }
  // This is an equal search on the chosen key that also fills the record variable; the lookup key
  // is passed as a host string.
  constexpr int16_t kFlags = ORD_GET_EQUAL | ORD_IF_ANY | ORD_WITH_RECORD;
  // The int16_t cast keeps the value because the parser bounds --key-number to 0..255.
  const GetResult r = call_get(session, static_cast<int16_t>(o.keyNumber),
                               kFlags, key, &record);
  if (r.code != ORD_OK) {
    // Besides the escaped text shown in the message, report_key_call gets the raw key and the key
    // number.
    return report_key_call(session, "cannot get '" + escape_bytes(o.key) + "'",
                           r.code, o.key, o.keyNumber);
  }
  // Both forms print the primary key the call returned, which can differ from KEY when a secondary
  // key number is given.
  if (o.json) {
    print_record_json(r.primary, record.field_texts());
  } else {
    print_record({r.primary}, record.field_texts());
  }
  return kExitOk;
}

int run_get(const GetOptions& o) {
  // The key is checked before the dataset is opened; a key that check_argument refuses returns its
  // status with the dataset untouched.
  const HostString key(o.key);
  if (const int status = check_argument("KEY", o.key, key); status != 0) {
    return status;
  }
  return with_dataset(o.name, [&](DatasetSession& session) {
    return get_record(session, o, key);
  });
}

}  // namespace

Command add_get_command(CLI::App& app) {
  // The options are shared so that the parser's bound fields live until run_get reads them.
  auto o = std::make_shared<GetOptions>();
  CLI::App* sub = app.add_subcommand(
      "get", "Print the record under KEY: its primary key, then its fields");
  sub->add_option("NAME", o->name, "The dataset's name or path")->required();
  sub->add_option("KEY", o->key, "The key to find")->required();
  sub->add_option("--key-number", o->keyNumber,
                  "0 the primary key; n the secondary key of layout field n")
      ->check(CLI::Range(0, 255))
      ->capture_default_str();
  sub->add_flag("--json", o->json, "Print one JSON object");
  return {sub, [o] { return run_get(*o); }};
}

}  // namespace tools
