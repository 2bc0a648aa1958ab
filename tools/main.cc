// tools/main.cc - ordx, the command-line tool of the record manager: the
// command line parsed with CLI11 and handed to the subcommand named.
#include <CLI/CLI.hpp>
#include <iostream>
#include <new>
#include <vector>

#include "tools/commands/commands.h"
#include "tools/support/exit_status.h"
#include "tools/support/global_options.h"
#include "tools/support/output_state.h"
#include "tools/support/report.h"

namespace tools {
namespace {

std::vector<Command> add_commands(CLI::App& app) {
  return {add_create_command(app), add_put_command(app),
          add_get_command(app),    add_delete_command(app),
          add_list_command(app),   add_info_command(app),
          add_notes_command(app),  add_note_command(app),
          add_check_command(app),  add_dump_command(app),
          add_stat_command(app),   add_salvage_command(app),
          add_kill_command(app),   add_recover_command(app),
          add_import_command(app), add_export_command(app),
          add_compact_command(app)};
}

// Runs the subcommand that was parsed; stdout must take all it printed.
int run_parsed(const std::vector<Command>& commands) {
  for (const Command& c : commands) {
    if (!c.app->parsed()) continue;
    return finish_output(c.run());
  }
  return report_usage("no command given (see ordx --help)");
}

int run(int argc, char** argv) {
  CLI::App app{
      "ordx: datasets of the record manager. Keys, fields and notes print "
      "with bytes outside 20h-7Eh as \\xHH and the backslash as \\\\; "
      "columns are tab-separated. Exit status: 0 done (also when the "
      "reader of the output closed it early, as head does); 1 not found, "
      "check findings, refused rows, dump or stat problems; 2 usage: a bad "
      "command line, a value that does not fit its field, a key or "
      "secondary key value too long, a layout that cannot be stored; 3 "
      "other failures, a listing stopped by one included; 4 the dataset is "
      "open in another program (see --wait)."};
  app.name("ordx");
  app.require_subcommand(1);
  add_global_options(app);
  app.failure_message(parse_failure_message);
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
  tools::ignore_closed_pipe_signal();
  try {
    return tools::run(argc, argv);
  } catch (const std::bad_alloc&) {
    return tools::report_tool_failure("out of memory");
  } catch (...) {
    // Nothing else is thrown on purpose: a fault of ordx's own ends the
    // command with a message rather than with std::terminate.
    return tools::report_tool_failure("an unexpected failure of ordx itself");
  }
}
