// bench/peers/report.h - the table of the peer benchmark: for each
// workload and store the median rate of the runs, our rates over the
// store's, system calls and bytes written per operation; the memory rows;
// and the targets, each marked met or not met.
#ifndef ORDX_BENCH_PEERS_REPORT_H
#define ORDX_BENCH_PEERS_REPORT_H

#include <optional>
#include <string>
#include <vector>

#include "bench/peers/store_run.h"
#include "bench/peers/syscall_trace.h"

namespace peer_bench {

// What was measured of one store: every run, and the traced run's counts
// (none when not traced).
struct StoreFigures {
  std::string name;
  std::vector<StoreRun> runs;
  std::optional<SyscallCounts> syscalls;
};

// Prints the table and the targets on stdout (Markdown); `page_size` is
// that of the record manager's datasets.
void print_report(const std::vector<StoreFigures>& stores, std::size_t n,
                  int page_size);

}  // namespace peer_bench

#endif  // ORDX_BENCH_PEERS_REPORT_H
