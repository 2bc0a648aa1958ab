// bench/peers/workloads.h - the six workloads of the peer benchmark and
// the checks of every result: a workload is timed around its operations
// alone, with the bytes the process wrote counted around it, and fails
// (CheckFailure) on the first wrong answer.
#ifndef ORDX_BENCH_PEERS_WORKLOADS_H
#define ORDX_BENCH_PEERS_WORKLOADS_H

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/peers/proc_stats.h"
#include "bench/peers/record_set.h"
#include "bench/peers/store.h"

namespace peer_bench {

enum Workload : int {
  kAscendingInsert,
  kRandomInsert,
  kRandomLookup,
  kForwardScan,
  kBackwardScan,
  kRandomDelete,
  kWorkloadCount
};

// The workload's name in the table ("ascending insert", ...).
const char* workload_name(int workload);

// A store's answer that is not what was stored.
class CheckFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct WorkloadResult {
  uint64_t operations = 0;
  double seconds = 0;
  IoCounters written;  // deltas over the workload
  // Start and end on the monotonic clock, in nanoseconds (to cut a
  // profile recorded with that clock into workloads).
  int64_t start_ns = 0;
  int64_t stop_ns = 0;
};

// Runs the workloads in order on stores made by `make` in `dir`:
// ascending insert into one new store (then checked whole, untimed, and
// closed); random insert into a second, then random lookups (keys in the
// other letter case), a forward scan, a backward scan and random deletes
// on it (then checked empty). With `marks`, a write to descriptor -1
// naming the workload stands just before and after its operations, so
// that a system call trace can be cut into workloads.
class WorkloadRunner {
 public:
  WorkloadRunner(const RecordSet& records, bool marks)
      : records_(records), marks_(marks) {}

  // Runs all six; throws CheckFailure or StoreError.
  void run(const std::function<std::unique_ptr<Store>()>& make,
           const std::string& dir);

  const std::array<WorkloadResult, kWorkloadCount>& results() const {
    return results_;
  }
  // The bytes of the closed store after the ascending insert, of the open
  // store after the random insert (our log too), and of a store filled as
  // randomly and closed: the largest dataset of the run, which the peak is
  // set against.
  uint64_t closed_file_bytes() const { return closed_file_bytes_; }
  uint64_t open_file_bytes() const { return open_file_bytes_; }
  uint64_t largest_dataset_bytes() const { return largest_dataset_bytes_; }

 private:
  template <typename Body>
  void timed(int workload, Body&& body);

  void insert_all(Store& store, const OrderedRecords& records);
  void look_up_all(Store& store);
  void scan_all(Store& store, bool forwards);
  void delete_all(Store& store);
  void check_empty(Store& store);
  uint64_t random_fill_bytes(
      const std::function<std::unique_ptr<Store>()>& make,
      const std::string& dir);
  void mark(char edge, int workload) const;

  const RecordSet& records_;
  bool marks_;
  std::array<WorkloadResult, kWorkloadCount> results_{};
  uint64_t closed_file_bytes_ = 0;
  uint64_t open_file_bytes_ = 0;
  uint64_t largest_dataset_bytes_ = 0;
};

}  // namespace peer_bench

#endif  // ORDX_BENCH_PEERS_WORKLOADS_H
