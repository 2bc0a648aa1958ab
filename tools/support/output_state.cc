// tools/support/output_state.cc - writes to a closed pipe and other failed
// writes of standard output.
#include "tools/support/output_state.h"

#include <cerrno>
#include <csignal>
#include <iostream>

#include "tools/support/exit_status.h"
#include "tools/support/report.h"

namespace tools {
namespace {

// Set once a failed write was seen to fail on a closed pipe: later checks
// no longer have the errno of that write.
bool g_reader_gone = false;
bool g_failure_reported = false;

}  // namespace

void ignore_closed_pipe_signal() { (void)std::signal(SIGPIPE, SIG_IGN); }

int output_status() {
  if (std::cout) return kExitOk;
  if (g_reader_gone || errno == EPIPE) {
    g_reader_gone = true;
    return kStatusOutputClosed;
  }
  if (g_failure_reported) return kExitFailure;
  g_failure_reported = true;
  return report_tool_failure("cannot write the output");
}

int finish_output(int status) {
  if (std::cout) std::cout.flush();
  const int output = output_status();
  if (output == kStatusOutputClosed || status == kStatusOutputClosed) {
    return kExitOk;
  }
  if (output != kExitOk) return output;
  return status;
}

}  // namespace tools
