// tools/support/output_state.h - standard output as ordx writes it: a reader
// that closes its end early (`ordx list | head`) stops the command quietly
// instead of killing the tool, and any other write failure is reported. Part of
// the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_OUTPUT_STATE_H
#define ORDX_TOOLS_SUPPORT_OUTPUT_STATE_H

namespace tools {

// Makes a write to a closed pipe fail with EPIPE instead of ending the
// process with SIGPIPE, so that the dataset is still closed. Call once,
// before anything is written.
void ignore_closed_pipe_signal();

// What the writes to std::cout so far came to: 0 while they all went
// through; kStatusOutputClosed when the reader closed its end (nothing is
// reported); else kExitFailure, reported as a failed write. Call it right
// after a write, while errno still tells why it failed.
int output_status();

// Flushes std::cout and gives the exit status of a command that returned
// `status`: kExitOk when the output was closed by its reader (whatever
// the command was doing then), a reported kExitFailure when the output
// could not be written, else `status`.
int finish_output(int status);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_OUTPUT_STATE_H
