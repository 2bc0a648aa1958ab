// bench/peers/syscall_trace.cc - strace run and the counting of its lines
// between the workloads' marks.
#include "bench/peers/syscall_trace.h"

#include <cstdio>

#include "bench/peers/child_process.h"

namespace peer_bench {
namespace {

// This is the text WorkloadRunner::mark writes. strace shows it inside the quoted buffer of a
// failed write, as in write(-1, "peer-bench mark B 2\n", 20) = -1 EBADF, and find locates it
// anywhere in the line.
constexpr std::string_view kMark = "peer-bench mark ";

bool starts_with(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The text of a line after strace's "PID " prefix (strace -f).
std::string_view call_text(const std::string& line) {
  // With -f, strace starts each line with the process id and spaces, so "4711  read(3, ..." gives
  // "read(3, ..."; a line with no digits in front is returned whole.
  std::size_t at = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
  while (at < line.size() && line[at] == ' ') ++at;
  return std::string_view(line).substr(at);
}

}  // namespace

void TraceCounter::add_line(const std::string& line) {
  if (const std::size_t at = line.find(kMark); at != std::string::npos) {
    char edge = 0;
    int workload = -1;
    // Both the edge letter and an in-range index must parse, or the line is dropped; the mark line
    // itself is never counted as a call.
    if (std::sscanf(line.c_str() + at + kMark.size(), "%c %d", &edge,
                    &workload) != 2 ||
        workload < 0 || workload >= kWorkloadCount) {
      return;
    }
    if (edge == 'B') {
      ++begins_[workload];
      // Between a B and the next E, every call line counts for that workload; lines outside any
      // marks are ignored.
      open_ = workload;
    } else if (edge == 'E') {
      ++ends_[workload];
      open_ = -1;
    }
    return;
  }
  if (open_ < 0) return;
  const std::string_view call = call_text(line);
  // Signals, exits, and the second half of a call that another process's
  // line interrupted are not calls of their own.
  if (call.empty() || call.front() == '+' || call.front() == '-' ||
      starts_with(std::string(call), "<...")) {
    return;
  }
  ++counts_[open_];
}

std::optional<SyscallCounts> TraceCounter::counts() const {
  for (int w = 0; w < kWorkloadCount; ++w) {
    // Each workload needs exactly one begin and one end; a missing or repeated mark, such as a
    // second B 3, makes the whole count unusable.
    if (begins_[w] != 1 || ends_[w] != 1) return std::nullopt;
  }
  return counts_;
}

bool strace_available() { return run_child({"strace", "-V"}).exited_ok; }

std::optional<SyscallCounts> count_system_calls(const std::string& exe,
                                                const std::string& store,
                                                std::size_t n,
                                                const std::string& dir) {
  TraceCounter counter;
  const bool ok = run_child_with_pipe(
      [&](int write_fd) {
        // -f follows every thread and child, -qq and signal=none keep attach, exit and signal
        // notes out, and -o sends the trace to the descriptor the callback received, whose lines
        // reach add_line.
        return std::vector<std::string>{"strace",
                                        "-f",
                                        "-qq",
                                        "-e",
                                        "signal=none",
                                        "-o",
                                        "/dev/fd/" + std::to_string(write_fd),
                                        exe,
                                        "--child",
                                        store,
                                        "--n",
                                        std::to_string(n),
                                        "--dir",
                                        dir,
                                        "--marks"};
      },
      [&](const std::string& line) { counter.add_line(line); });
  // A child that failed gives no counts, even when all its marks were seen.
  if (!ok) return std::nullopt;
  return counter.counts();
}

}  // namespace peer_bench
