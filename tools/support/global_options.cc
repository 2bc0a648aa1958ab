// tools/support/global_options.cc - the options of every ordx command, and the
// message of a command line that cannot be parsed.
#include "tools/support/global_options.h"

#include <CLI/CLI.hpp>

#include "tools/support/dataset_session.h"

#ifndef ORDX_TOOL_VERSION
#error "ORDX_TOOL_VERSION must be defined by the build"
#endif

namespace tools {
namespace {

// Gives the usage line of one command ("Usage: ordx list [OPTIONS] NAME").
class UsageFormatter : public CLI::Formatter {
 public:
  using CLI::Formatter::make_usage;
};

// The command the parse stopped in: the deepest subcommand parsed.
const CLI::App* failed_command(const CLI::App* app) {
  const CLI::App* at = app;
  while (!at->get_subcommands().empty()) at = at->get_subcommands().front();
  return at;
}

}  // namespace

const char* tool_version() { return ORDX_TOOL_VERSION; }

void add_global_options(CLI::App& app) {
  app.set_version_flag("--version", std::string("ordx ") + tool_version(),
                       "Print the version of ordx and exit");
  app.add_option_function<double>(
         "--wait", [](double seconds) { set_busy_wait(seconds); },
         "When the dataset is open in another program (exit status 4), try "
         "again for up to SECONDS")
      ->type_name("SECONDS")
      ->check(CLI::NonNegativeNumber);
  // Both may follow the command: `ordx list ds --wait 5`.
  app.fallthrough();
}

std::string parse_failure_message(const CLI::App* app, const CLI::Error& e) {
  const CLI::App* command = failed_command(app);
  if (command == app) {
    return std::string("ordx: ") + e.what() + "\n" + app->help();
  }
  const std::string name = std::string("ordx ") + command->get_name();
  return name + ": " + e.what() + "\n" +
         UsageFormatter().make_usage(command, name) + "Run '" + name +
         " --help' for its options.\n";
}

}  // namespace tools
