// tools/commands/list.cc - `ordx list`: the records in the order of one
// key, forwards or backwards, all of them or a range (key_walk).
#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/commands/commands.h"
#include "tools/support/dataset_info.h"
#include "tools/support/dataset_session.h"
#include "tools/support/exit_status.h"
#include "tools/support/export_writers.h"
#include "tools/support/json_output.h"
#include "tools/support/key_walk.h"
#include "tools/support/record_line.h"
#include "tools/support/record_variable.h"
#include "tools/support/report.h"

namespace tools {
namespace {

struct ListOptions {
  std::string name;
  // 0 walks the primary key; n walks the secondary key of layout field n. The option limits it to
  // 0..255.
  int keyNumber = 0;
  bool reverse = false;
  bool keysOnly = false;
  std::string from;
  std::string prefix;
  // -1 means no limit. The option accepts only nonnegative numbers, so -1 can only come from this
  // default.
  int64_t limit = -1;
  bool json = false;
};

// Prints one line: the key found (a secondary key's value followed by the
// primary key), then the fields; with --json the object `ordx export
// --format json` writes, after a secondary key's value as "value".
int print_step(const ListOptions& o, const RecordLayout& layout,
               const GetResult& r, RecordVariable* record) {
  // With --keys-only, record is null and the field list stays empty, so neither output form gets
  // fields.
  const std::vector<std::string> fields =
      record != nullptr ? record->field_texts() : std::vector<std::string>{};
  if (o.json) {
    Json line;
    // On a secondary walk, r.found holds the secondary value and r.primary the primary key, and
    // the record object is built from the primary key. For example, with --key-number 2 the object
    // starts with "value" and then holds the record under its primary key.
    if (o.keyNumber != 0) line["value"] = json_bytes(r.found);
    line.update(
        json_record(layout, o.keyNumber != 0 ? r.primary : r.found, fields));
    print_json(line);
    return kExitOk;
  }
  // A text line holds the found key, then the primary key only on a secondary walk. On a primary
  // walk r.found already is the primary key.
  std::vector<std::string> keys{r.found};
  if (o.keyNumber != 0) keys.push_back(r.primary);
  print_record(std::move(keys), fields);
  return kExitOk;
}

WalkPlan plan_of(const ListOptions& o) {
  WalkPlan plan;
  // The narrowing to int16_t cannot overflow, because the option's 0..255 check keeps keyNumber in
  // range.
  plan.keyNumber = static_cast<int16_t>(o.keyNumber);
  plan.reverse = o.reverse;
  plan.keysOnly = o.keysOnly;
  plan.from = o.from;
  plan.prefix = o.prefix;
  plan.limit = o.limit;
  return plan;
}

int list_records(const DatasetSession& session, const ListOptions& o) {
  const WalkPlan plan = plan_of(o);
  RecordLayout layout;
  // The layout is read only when fields are printed; with --keys-only it keeps its default.
  if (!o.keysOnly) {
    if (const int status = read_dataset_layout(session, layout); status != 0) {
      return status;
    }
  }
  // The record variable is built in both modes, but it is checked and handed on only when fields
  // are wanted.
  RecordVariable record(layout);
  if (!o.keysOnly && !record.made()) {
    return report_tool_failure("cannot make the record variable");
  }
  RecordVariable* fields = o.keysOnly ? nullptr : &record;
  // walk_keys fills fields, when it is not null, for each key it finds, then calls the lambda.
  // print_step's status is what it returns on.
  return walk_keys(session, plan, fields, [&](const GetResult& r) {
    return print_step(o, layout, r, fields);
  });
}

}  // namespace

Command add_list_command(CLI::App& app) {
  // The options are shared so that the parsed values outlive this function. The callback lists the
  // records inside with_dataset, which opens and closes the dataset around the walk.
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
  sub->add_flag("--reverse", o->reverse,
                "Walk from the last key backwards (with --from, from the "
                "last key equal to KEY or before it)");
  sub->add_option("--from", o->from,
                  "Start at the first key equal to KEY or after it");
  sub->add_option("--prefix", o->prefix,
                  "Only the keys that start with TEXT (letter case aside, "
                  "as keys are ordered)");
  sub->add_option("--limit", o->limit, "At most N records")
      ->check(CLI::NonNegativeNumber);
  sub->add_flag("--keys-only", o->keysOnly, "Print the keys, not the fields");
  sub->add_flag("--json", o->json,
                "One JSON object per record and line, as export --format "
                "json writes them (a secondary key's value first as "
                "\"value\")");
  return {sub, [o] {
            return with_dataset(o->name, [&](DatasetSession& session) {
              return list_records(session, *o);
            });
          }};
}

}  // namespace tools
