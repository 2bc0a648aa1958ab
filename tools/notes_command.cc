// tools/notes_command.cc - `ordx notes`: the names of a dataset's notes
// (ODXREADNOTE with an empty name), one per line.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "include/ordxmgr.h"
#include "tools/commands.h"
#include "tools/dataset_session.h"
#include "tools/exit_status.h"
#include "tools/host_values.h"
#include "tools/record_line.h"

namespace tools {
namespace {

// Prints the comma-separated `list` one name per line.
void print_names(const std::string& list) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = list.find(',', from);
    print_line({list.substr(from, comma - from)});
    if (comma == std::string::npos) return;
    from = comma + 1;
  }
}

int list_notes(const DatasetSession& session) {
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
  if (rc == ORD_NOT_FOUND) return kExitOk;  // the dataset has no notes
  if (rc != ORD_OK) return session.report("ODXREADNOTE", rc);
  print_names(names.text());
  return kExitOk;
}

}  // namespace

Command add_notes_command(CLI::App& app) {
  auto name = std::make_shared<std::string>();
  CLI::App* sub =
      app.add_subcommand("notes", "Print the names of the dataset's notes");
  sub->add_option("NAME", *name, "The dataset's name or path")->required();
  return {sub, [name] {
            return with_dataset(*name, [](DatasetSession& session) {
              return list_notes(session);
            });
          }};
}

}  // namespace tools
