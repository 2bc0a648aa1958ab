// tools/list_command.cc - `ordx list`: every record in the order of one
// key, forwards (ODXBOF, then ODXGET next) or backwards (ODXEOF, then
// ODXGET previous).
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "include/ordxmgr.h"
#include "tools/commands.h"
#include "tools/dataset_info.h"
#include "tools/dataset_session.h"
#include "tools/escape.h"
#include "tools/exit_status.h"
#include "tools/get_call.h"
#include "tools/host_values.h"
#include "tools/key_order.h"
#include "tools/record_line.h"
#include "tools/record_variable.h"
#include "tools/report.h"

namespace tools {
namespace {

struct ListOptions {
  std::string name;
  int keyNumber = 0;
  bool reverse = false;
  bool keysOnly = false;
};

// The walk over one key: where it stands and what it has seen.
struct Walk {
  int16_t keyNumber = 0;
  int16_t flags = 0;
  bool reverse = false;
  std::string lastIndexKey;  // of the line printed last
  bool started = false;
};

// Puts the key's position before its first key (after its last when
// walking backwards).
int start_walk(const DatasetSession& session, const Walk& walk) {
  const int16_t rc = walk.reverse ? ODXEOF(session.handle(), &walk.keyNumber)
                                  : ODXBOF(session.handle(), &walk.keyNumber);
  return rc == ORD_OK ? kExitOk
                      : session.report(walk.reverse ? "ODXEOF" : "ODXBOF", rc);
}

// The key as the index orders it: a secondary value is followed by 01h
// and the primary key.
std::string index_key(const Walk& walk, const GetResult& r) {
  return walk.keyNumber == 0 ? r.found : r.found + '\x01' + r.primary;
}

// Each step must move on in key order. A damaged dataset could otherwise
// hand the same keys round for ever.
int keep_order(Walk& walk, const GetResult& r) {
  const std::string key = index_key(walk, r);
  if (walk.started) {
    const int order = compare_keys(walk.lastIndexKey, key);
    if (walk.reverse ? order <= 0 : order >= 0) {
      return report_tool_failure(
          "the keys are out of order at '" + escape_bytes(r.found) +
          "' after '" + escape_bytes(walk.lastIndexKey) +
          "'; the dataset may be damaged (see ordx check)");
    }
  }
  walk.lastIndexKey = key;
  walk.started = true;
  return kExitOk;
}

// Prints one line: the key found (a secondary key's value followed by the
// primary key), then the fields.
void print_step(const Walk& walk, const GetResult& r, RecordVariable* record) {
  std::vector<std::string> keys{r.found};
  if (walk.keyNumber != 0) keys.push_back(r.primary);
  print_record(std::move(keys), record != nullptr ? record->field_texts()
                                                  : std::vector<std::string>{});
}

int walk_keys(const DatasetSession& session, Walk& walk,
              RecordVariable* record) {
  if (const int status = start_walk(session, walk); status != 0) {
    return status;
  }
  const HostString no_key("");
  if (const int status = check_argument("the empty key", "", no_key);
      status != 0) {
    return status;
  }
  for (;;) {
    const GetResult r =
        call_get(session, walk.keyNumber, walk.flags, no_key, record);
    if (r.code == ORD_NOT_FOUND) return kExitOk;  // no further key
    if (r.code != ORD_OK) return session.report("ODXGET", r.code);
    if (const int status = keep_order(walk, r); status != 0) return status;
    print_step(walk, r, record);
  }
}

int list_records(const DatasetSession& session, const ListOptions& o) {
  Walk walk;
  walk.keyNumber = static_cast<int16_t>(o.keyNumber);
  walk.reverse = o.reverse;
  walk.flags = static_cast<int16_t>(
      (o.reverse ? ORD_GET_PREVIOUS : ORD_GET_NEXT) | ORD_IF_ANY |
      (o.keysOnly ? ORD_KEY_ONLY : ORD_WITH_RECORD));
  if (o.keysOnly) return walk_keys(session, walk, nullptr);
  RecordLayout layout;
  if (const int status = read_dataset_layout(session, layout); status != 0) {
    return status;
  }
  RecordVariable record(layout);
  if (!record.made()) {
    return report_tool_failure("cannot make the record variable");
  }
  return walk_keys(session, walk, &record);
}

}  // namespace

Command add_list_command(CLI::App& app) {
  auto o = std::make_shared<ListOptions>();
  CLI::App* sub = app.add_subcommand(
      "list",
      "Print every record in key order: its key (a secondary key's value "
      "and the primary key), then its fields");
  sub->add_option("NAME", o->name, "The dataset's name or path")->required();
  sub->add_option("--key-number", o->keyNumber,
                  "0 the primary key; n the secondary key of layout field n")
      ->check(CLI::Range(0, 255))
      ->capture_default_str();
  sub->add_flag("--reverse", o->reverse, "Walk from the last key backwards");
  sub->add_flag("--keys-only", o->keysOnly, "Print the keys, not the fields");
  return {sub, [o] {
            return with_dataset(o->name, [&](DatasetSession& session) {
              return list_records(session, *o);
            });
          }};
}

}  // namespace tools
