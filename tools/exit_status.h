// tools/exit_status.h - the exit statuses of ordx. Part of the command-line
// tool.
#ifndef ORDX_TOOLS_EXIT_STATUS_H
#define ORDX_TOOLS_EXIT_STATUS_H

namespace tools {

inline constexpr int kExitOk = 0;
// ORD_NOT_FOUND (no such key or note), or findings of `ordx check`.
inline constexpr int kExitNotFound = 1;
// The command line or a value on it cannot be used.
inline constexpr int kExitUsage = 2;
// Any other failure: a code from the record manager, the tool's own limits.
inline constexpr int kExitFailure = 3;

}  // namespace tools

#endif  // ORDX_TOOLS_EXIT_STATUS_H
