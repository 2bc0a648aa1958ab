// tools/support/exit_status.h - the exit statuses of ordx. Part of the
// command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_EXIT_STATUS_H
#define ORDX_TOOLS_SUPPORT_EXIT_STATUS_H

namespace tools {

inline constexpr int kExitOk = 0;
// ORD_NOT_FOUND (no such key or note), findings of `ordx check`, refused
// rows of `ordx import`, problems found by `ordx dump` and `ordx stat`.
inline constexpr int kExitNotFound = 1;
// The command line or a value on it cannot be used: an unknown option, a
// value that does not fit its field, a key or secondary key value too long
// or holding a byte a key cannot, a layout the record manager refuses.
inline constexpr int kExitUsage = 2;
// Any other failure: a code from the record manager, the tool's own limits,
// a listing stopped by a failure after some of it was printed.
inline constexpr int kExitFailure = 3;
// The dataset is open in another program (its lock file is held), and
// stayed so for the --wait given.
inline constexpr int kExitBusy = 4;

// Not an exit status: what a command returns when its standard output was
// closed by the reader (a pipe into `head`). ordx then stops, closes the
// dataset and exits with kExitOk.
inline constexpr int kStatusOutputClosed = -1;

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_EXIT_STATUS_H
