// tools/commands/info.cc - `ordx info`: every field of the information
// record (ODXINFO), one per line as name, tab, value.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "tools/commands/commands.h"
#include "tools/support/dataset_info.h"
#include "tools/support/dataset_session.h"
#include "tools/support/exit_status.h"
#include "tools/support/json_output.h"
#include "tools/support/record_line.h"

namespace tools {
namespace {

// Writes the fields in a fixed order, each as a name and its decimal text. Only the layout is
// passed as it stands, because it is already text. When a field is added, add it here and in
// info_json under matching names.
void print_info(const DatasetInfo& info) {
  const auto line = [](const char* name, const std::string& value) {
    print_line({name, value});
  };
  line("records", std::to_string(info.records));
  line("pages in use", std::to_string(info.pagesInUse));
  line("free pages", std::to_string(info.freePages));
  line("key length", std::to_string(info.keyLength));
  line("page size", std::to_string(info.pageSize));
  line("reserved", std::to_string(info.reserved));
  line("initial pages", std::to_string(info.initialPages));
  line("growth pages", std::to_string(info.growthPages));
  line("free note bytes", std::to_string(info.freeNoteBytes));
  line("layout", info.layout);
}

// Builds one object with the same fields in the same order as print_info, under underscore names.
// The layout goes through json_bytes because it is a byte string, not a number.
Json info_json(const DatasetInfo& info) {
  return {{"records", info.records},
          {"pages_in_use", info.pagesInUse},
          {"free_pages", info.freePages},
          {"key_length", info.keyLength},
          {"page_size", info.pageSize},
          {"reserved", info.reserved},
          {"initial_pages", info.initialPages},
          {"growth_pages", info.growthPages},
          {"free_note_bytes", info.freeNoteBytes},
          {"layout", json_bytes(info.layout)}};
}

int run_info(const std::string& name, bool json) {
  // with_dataset opens the dataset around the lambda. If read_dataset_info returns a nonzero
  // status, that status is returned as it stands and nothing is printed.
  return with_dataset(name, [json](DatasetSession& session) {
    DatasetInfo info;
    if (const int status = read_dataset_info(session, info); status != 0) {
      return status;
    }
    if (json) {
      print_json(info_json(info));
    } else {
      print_info(info);
    }
    return kExitOk;
  });
}

}  // namespace

Command add_info_command(CLI::App& app) {
  // The name and the flag sit in shared_ptrs because CLI11 writes into them while parsing, after
  // this function has returned. The callback captures the same pointers and reads them when the
  // command runs.
  auto name = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  CLI::App* sub = app.add_subcommand(
      "info", "Print the dataset's size, shape and record layout");
  sub->add_option("NAME", *name, "The dataset's name or path")->required();
  sub->add_flag("--json", *json, "Print one JSON object");
  return {sub, [name, json] { return run_info(*name, *json); }};
}

}  // namespace tools
