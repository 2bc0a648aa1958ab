// tools/commands/notes.cc - `ordx notes`: the names of a dataset's notes
// (ODXREADNOTE with an empty name), one per line.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "include/ordxmgr.h"
#include "tools/commands/commands.h"
#include "tools/support/dataset_session.h"
#include "tools/support/exit_status.h"
#include "tools/support/host_values.h"
#include "tools/support/json_output.h"
#include "tools/support/note_list.h"
#include "tools/support/record_line.h"

namespace tools {
namespace {

// One name per line, or {"notes":[...]}.
void print_names(const std::vector<std::string>& names, bool json) {
  // As text, an empty list prints nothing. As JSON it still prints {"notes":[]}.
  if (!json) {
    for (const std::string& n : names) print_line({n});
    return;
  }
  Json list = Json::array();
  for (const std::string& n : names) list.push_back(json_bytes(n));
  print_json({{"notes", list}});
}

int list_notes(const DatasetSession& session, bool json) {
  // An empty note name asks ODXREADNOTE for the names, which it writes into names. Each string is
  // checked on its own, and either failure stops before the call.
  const HostString all("");
  const HostString names("");
  if (const int status = check_argument("the note list", "", all);
      status != 0) {
    return status;
  }
  if (const int status = check_argument("the note list", "", names);
      status != 0) {
    return status;
  }
  const int16_t rc = ODXREADNOTE(session.handle(), all.get(), names.get());
  // ORD_NOT_FOUND is not an error here: it prints an empty list and exits with success. Any other
  // code apart from ORD_OK is reported.
  if (rc == ORD_NOT_FOUND) {  // the dataset has no notes
    print_names({}, json);
    return kExitOk;
  }
  if (rc != ORD_OK) return session.report("ODXREADNOTE", rc);
  // split_note_names turns the single returned text into separate names for either output form.
  print_names(split_note_names(names.text()), json);
  return kExitOk;
}

}  // namespace

Command add_notes_command(CLI::App& app) {
  auto name = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  CLI::App* sub =
      app.add_subcommand("notes", "Print the names of the dataset's notes");
  sub->add_option("NAME", *name, "The dataset's name or path")->required();
  sub->add_flag("--json", *json, "Print one JSON object");
  return {sub, [name, json] {
            // The flag pointer is captured by value, so *json reads the parsed flag when the
            // command runs.
            return with_dataset(*name, [json](DatasetSession& session) {
              return list_notes(session, *json);
            });
          }};
}

}  // namespace tools
