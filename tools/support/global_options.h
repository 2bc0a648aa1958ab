// tools/support/global_options.h - the options of ordx that come before or
// after any command (--wait, --version), and the message of a command line that
// cannot be parsed. Part of the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_GLOBAL_OPTIONS_H
#define ORDX_TOOLS_SUPPORT_GLOBAL_OPTIONS_H

#include <string>

namespace CLI {
class App;
class Error;
}  // namespace CLI

namespace tools {

// The version of ordx: the project's version as CMake has it.
const char* tool_version();

// Adds --version and --wait SECONDS to `app`, the whole command line;
// --wait sets how long an open waits for a dataset open elsewhere.
void add_global_options(CLI::App& app);

// The message of the parse error `e` of the command line `app`: the error,
// then the usage line of the command it was in (the whole help only when
// no command was named) and where to read more.
std::string parse_failure_message(const CLI::App* app, const CLI::Error& e);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_GLOBAL_OPTIONS_H
