// bench/peers/syscall_trace.h - system calls per workload, counted in a
// separate, untimed run of one store under strace: the child marks the
// start and end of each workload's operations (workloads.h) and the
// traced calls between the marks are counted.
#ifndef ORDX_BENCH_PEERS_SYSCALL_TRACE_H
#define ORDX_BENCH_PEERS_SYSCALL_TRACE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "bench/peers/workloads.h"

namespace peer_bench {

using SyscallCounts = std::array<uint64_t, kWorkloadCount>;

// Whether `strace` can be run.
bool strace_available();

// Runs `exe --child store --n n --dir dir --marks` under `strace -f` and
// counts the calls inside each workload's marks. None when the run or its
// checks failed, or a mark is missing.
std::optional<SyscallCounts> count_system_calls(const std::string& exe,
                                                const std::string& store,
                                                std::size_t n,
                                                const std::string& dir);

// The counting itself, one line of `strace -f` output at a time.
class TraceCounter {
 public:
  void add_line(const std::string& line);
  // The counts, when every workload was opened and closed once.
  std::optional<SyscallCounts> counts() const;

 private:
  SyscallCounts counts_{};
  std::array<int, kWorkloadCount> begins_{};
  std::array<int, kWorkloadCount> ends_{};
  int open_ = -1;  // the workload whose marks we are between, or -1
};

}  // namespace peer_bench

#endif  // ORDX_BENCH_PEERS_SYSCALL_TRACE_H
