// bench/peers/store_run.cc - a child's run of one store and the lines it
// prints: "workload K OPS SECONDS WCHAR WRITE_BYTES START_NS STOP_NS" for
// each workload (start and stop on the monotonic clock), then "memory
// BASELINE_KIB PEAK_KIB CLOSED_BYTES OPEN_BYTES".
#include "bench/peers/store_run.h"

#include <cstdio>
#include <sstream>

#include "bench/peers/proc_stats.h"

namespace peer_bench {

int run_store_child(const std::string& name, std::size_t n,
                    const std::string& dir, bool marks) {
  // The store made here only tests the name and is destroyed at once, so an unknown name fails
  // before any records are built.
  if (make_store(name) == nullptr) {
    std::fprintf(stderr, "peer_bench: no store named %s\n", name.c_str());
    return 1;
  }
  // The records are built before the peak is reset, so the baseline already includes their memory.
  const RecordSet records(n);
  StoreRun run;
  run.baseline_kib = reset_peak_resident_kib();
  WorkloadRunner runner(records, marks);
  try {
    // The runner calls this maker for each store it opens, so each one gets a fresh object of the
    // same name.
    runner.run([&name] { return make_store(name); }, dir);
  } catch (const CheckFailure& failure) {
    std::fprintf(stderr, "peer_bench: %s: wrong result: %s\n", name.c_str(),
                 failure.what());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "peer_bench: %s: %s\n", name.c_str(), error.what());
    return 1;
  }
  run.peak_kib = peak_resident_kib();
  // The fields go out in the order parse_store_run reads them, and %.9f keeps the seconds to the
  // nanosecond.
  for (int w = 0; w < kWorkloadCount; ++w) {
    const WorkloadResult& r = runner.results()[w];
    std::printf("workload %d %llu %.9f %llu %llu %lld %lld\n", w,
                static_cast<unsigned long long>(r.operations), r.seconds,
                static_cast<unsigned long long>(r.written.wchar),
                static_cast<unsigned long long>(r.written.write_bytes),
                static_cast<long long>(r.start_ns),
                static_cast<long long>(r.stop_ns));
  }
  std::printf("memory %llu %llu %llu %llu %llu\n",
              static_cast<unsigned long long>(run.baseline_kib),
              static_cast<unsigned long long>(run.peak_kib),
              static_cast<unsigned long long>(runner.closed_file_bytes()),
              static_cast<unsigned long long>(runner.open_file_bytes()),
              static_cast<unsigned long long>(runner.largest_dataset_bytes()));
  // A failed flush of the buffered lines gives 1, so a run whose figures may not have reached the
  // parent is not reported as done.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

std::optional<StoreRun> parse_store_run(const std::string& text) {
  StoreRun run;
  std::istringstream lines(text);
  std::string tag;
  int workloads_seen = 0;
  bool memory_seen = false;
  // Tags and figures are read as whitespace-separated words, so the line breaks themselves are not
  // checked.
  while (lines >> tag) {
    if (tag == "workload") {
      int w = -1;
      WorkloadResult r;
      lines >> w >> r.operations >> r.seconds >> r.written.wchar >>
          r.written.write_bytes >> r.start_ns >> r.stop_ns;
      // A figure that does not parse sets the stream's fail state, and the index check keeps a bad
      // workload number out of the array.
      if (!lines || w < 0 || w >= kWorkloadCount) return std::nullopt;
      run.workloads[w] = r;
      ++workloads_seen;
    } else if (tag == "memory") {
      lines >> run.baseline_kib >> run.peak_kib >> run.closed_file_bytes >>
          run.open_file_bytes >> run.largest_dataset_bytes;
      if (!lines) return std::nullopt;
      memory_seen = true;
    } else {
      return std::nullopt;
    }
  }
  if (workloads_seen != kWorkloadCount || !memory_seen) return std::nullopt;
  return run;
}

}  // namespace peer_bench
