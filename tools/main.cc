// tools/main.cc - ordx, the command-line tool of the record manager: the
// command line parsed with CLI11 and handed to the subcommand named.
#include <CLI/CLI.hpp>
#include <iostream>
#include <new>
#include <vector>

#include "tools/commands.h"
#include "tools/exit_status.h"
#include "tools/report.h"

namespace tools {
namespace {

std::vector<Command> add_commands(CLI::App& app) {
  return {add_create_command(app), add_put_command(app),
          add_get_command(app),    add_delete_command(app),
          add_list_command(app),   add_info_command(app),
          add_notes_command(app),  add_note_command(app),
          add_check_command(app),  add_dump_command(app),
          add_stat_command(app),
          add_kill_command(app),
          add_import_command(app), add_export_command(app)};
}

// Runs the subcommand that was parsed; stdout must take all it printed.
int run_parsed(const std::vector<Command>& commands) {
  for (const Command& c : commands) {
    if (!c.app->parsed()) continue;
    const int status = c.run();
    std::cout.flush();
    if (!std::cout) return report_tool_failure("cannot write the output");
    return status;
  }
  return report_usage("no command given (see ordx --help)");
}

int run(int argc, char** argv) {
  CLI::App app{
      "ordx: datasets of the record manager. Keys, fields and notes print "
      "with bytes outside 20h-7Eh as \\xHH and the backslash as \\\\; "
      "columns are tab-separated. Exit status: 0 done, 1 not found, "
      "check findings or refused rows, 2 usage, 3 other failures."};
  app.name("ordx");
  app.require_subcommand(1);
  app.failure_message(CLI::FailureMessage::help);
  const std::vector<Command> commands = add_commands(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, std::cout, std::cerr);
    return code == 0 ? kExitOk : kExitUsage;
  }
  return run_parsed(commands);
}

}  // namespace
}  // namespace tools

int main(int argc, char** argv) {
  // CLI11 reports through exceptions; everything else returns codes, and
  // only a failed allocation can still throw.
  try {
    return tools::run(argc, argv);
  } catch (const std::bad_alloc&) {
    return tools::report_tool_failure("out of memory");
  }
}
