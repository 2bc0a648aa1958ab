// tools/commands/commands.h - the subcommands of ordx: each adds itself to the
// command line and returns how to run it once it has been parsed. Part of
// the command-line tool.
#ifndef ORDX_TOOLS_COMMANDS_COMMANDS_H
#define ORDX_TOOLS_COMMANDS_COMMANDS_H

#include <functional>

namespace CLI {
class App;
}

namespace tools {

// A subcommand: `app` is its part of the command line; `run` does its work
// with the options parsed and returns the exit status.
struct Command {
  CLI::App* app = nullptr;
  std::function<int()> run;
};

// The primary key length `ordx create` gives when none is asked for.
inline constexpr int kDefaultKeyLength = 32;
// The layout `ordx create` gives when none is asked for: one string field.
inline constexpr const char* kDefaultLayout = "$";

Command add_create_command(CLI::App& app);
Command add_put_command(CLI::App& app);
Command add_get_command(CLI::App& app);
Command add_delete_command(CLI::App& app);
Command add_list_command(CLI::App& app);
Command add_info_command(CLI::App& app);
Command add_notes_command(CLI::App& app);
Command add_note_command(CLI::App& app);
Command add_check_command(CLI::App& app);
Command add_dump_command(CLI::App& app);
Command add_stat_command(CLI::App& app);
Command add_salvage_command(CLI::App& app);
Command add_kill_command(CLI::App& app);
Command add_compact_command(CLI::App& app);
Command add_recover_command(CLI::App& app);
Command add_import_command(CLI::App& app);
Command add_export_command(CLI::App& app);

}  // namespace tools

#endif  // ORDX_TOOLS_COMMANDS_COMMANDS_H
