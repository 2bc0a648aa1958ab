// bench/peers/child_process.h - running a program as a child process with
// its standard output read into a string, and the path of this program.
#ifndef ORDX_BENCH_PEERS_CHILD_PROCESS_H
#define ORDX_BENCH_PEERS_CHILD_PROCESS_H

#include <functional>
#include <string>
#include <vector>

namespace peer_bench {

struct ChildResult {
  bool exited_ok = false;  // exit status 0
  std::string output;      // what it wrote on stdout
};

// Runs `argv` (argv[0] looked up in PATH) with stderr shared and stdout
// captured.
ChildResult run_child(const std::vector<std::string>& argv);

// Runs `argv` with its stdout thrown away and a pipe whose write end the
// child sees as descriptor `*write_fd` (set by this call before `argv` is
// built by `make_argv`); every line read from the pipe goes to `on_line`.
// True when the child exited with status 0.
bool run_child_with_pipe(
    const std::function<std::vector<std::string>(int write_fd)>& make_argv,
    const std::function<void(const std::string& line)>& on_line);

// The absolute path of the running program (/proc/self/exe).
std::string own_executable();

}  // namespace peer_bench

#endif  // ORDX_BENCH_PEERS_CHILD_PROCESS_H
