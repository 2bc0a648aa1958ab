// bench/peers/store_run.h - one store's run, in a process of its own: the
// figures a child process prints for its parent, and their parsing.
#ifndef ORDX_BENCH_PEERS_STORE_RUN_H
#define ORDX_BENCH_PEERS_STORE_RUN_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "bench/peers/workloads.h"

namespace peer_bench {

struct StoreRun {
  std::array<WorkloadResult, kWorkloadCount> workloads{};
  uint64_t baseline_kib = 0;  // VmHWM reset before the first store was opened
  uint64_t peak_kib = 0;      // VmHWM at the end
  uint64_t closed_file_bytes = 0;
  uint64_t open_file_bytes = 0;
  uint64_t largest_dataset_bytes = 0;  // filled as randomly, closed
};

// The child's side: makes the records, measures the baseline, runs the
// workloads on the store `name` in `dir` and prints the run on stdout.
// Returns 0, or 1 after printing a failed check or call on stderr.
int run_store_child(const std::string& name, std::size_t n,
                    const std::string& dir, bool marks);

// The parent's side: the run printed by a child; none when the text does
// not hold a whole run.
std::optional<StoreRun> parse_store_run(const std::string& text);

}  // namespace peer_bench

#endif  // ORDX_BENCH_PEERS_STORE_RUN_H
