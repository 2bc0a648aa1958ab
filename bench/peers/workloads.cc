// bench/peers/workloads.cc - the six workloads with their checks, timing
// and write counters.
#include "bench/peers/workloads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace peer_bench {
namespace {

constexpr const char* kNames[kWorkloadCount] = {
    "ascending insert", "random insert", "random lookup",
    "forward scan",     "backward scan", "random delete"};

std::string text(std::string_view bytes) { return std::string(bytes); }

// A new, empty directory `name` in `dir` (what a failed run left there
// goes first).
std::string make_dir(const std::string& dir, const char* name) {
  const std::string path = dir + "/" + name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

}  // namespace

const char* workload_name(int workload) {
  return workload >= 0 && workload < kWorkloadCount ? kNames[workload] : "?";
}

void WorkloadRunner::mark(char edge, int workload) const {
  if (!marks_) return;
  char line[48];
  const int n = std::snprintf(line, sizeof line, "peer-bench mark %c %d\n",
                              edge, workload);
  // Descriptor -1: the call fails at once and writes nothing, but a trace
  // shows it with its text.
  (void)syscall(SYS_write, -1, line, static_cast<std::size_t>(n));
}

template <typename Body>
void WorkloadRunner::timed(int workload, Body&& body) {
  const IoCounters before = read_io_counters();
  mark('B', workload);
  const auto start = std::chrono::steady_clock::now();
  body();
  const auto stop = std::chrono::steady_clock::now();
  mark('E', workload);
  const IoCounters after = read_io_counters();
  WorkloadResult& result = results_[workload];
  result.operations = records_.size();
  result.seconds = std::chrono::duration<double>(stop - start).count();
  result.written.wchar = after.wchar - before.wchar;
  result.written.write_bytes = after.write_bytes - before.write_bytes;
  result.start_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        start.time_since_epoch())
                        .count();
  result.stop_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       stop.time_since_epoch())
                       .count();
}

void WorkloadRunner::insert_all(Store& store, const OrderedRecords& records) {
  for (std::size_t j = 0; j < records.size(); ++j) {
    if (!store.put(records.key(j), records.value(j))) {
      throw CheckFailure("the put of " + text(records.key(j)) + " was refused");
    }
  }
}

void WorkloadRunner::look_up_all(Store& store) {
  const OrderedRecords& records = records_.in_lookup_order();
  std::string_view value;
  for (std::size_t j = 0; j < records.size(); ++j) {
    if (!store.get(records.key(j), value)) {
      throw CheckFailure(text(records.key(j)) + " was not found");
    }
    if (value != records.value(j)) {
      throw CheckFailure(text(records.key(j)) +
                         " gave another value: " + text(value));
    }
  }
}

void WorkloadRunner::scan_all(Store& store, bool forwards) {
  const OrderedRecords& records = records_.in_key_order();
  const std::size_t n = records.size();
  std::string_view key;
  std::string_view value;
  std::size_t seen = 0;
  store.scan_begin(forwards);
  while (store.scan_step(key, value)) {
    if (seen == n) throw CheckFailure("the scan met more records than stored");
    const std::size_t j = forwards ? seen : n - 1 - seen;
    if (key != records.key(j) || value != records.value(j)) {
      throw CheckFailure("record " + std::to_string(seen) + " of the scan is " +
                         text(key) + ", expected " + text(records.key(j)));
    }
    ++seen;
  }
  store.scan_end();
  if (seen != n) {
    throw CheckFailure("the scan met " + std::to_string(seen) + " of " +
                       std::to_string(n) + " records");
  }
}

void WorkloadRunner::delete_all(Store& store) {
  const OrderedRecords& records = records_.in_delete_order();
  for (std::size_t j = 0; j < records.size(); ++j) {
    if (!store.remove(records.key(j))) {
      throw CheckFailure("the delete of " + text(records.key(j)) +
                         " found nothing");
    }
  }
}

// After the deletes: no record in a scan, and no key found.
void WorkloadRunner::check_empty(Store& store) {
  std::string_view key;
  std::string_view value;
  store.scan_begin(true);
  const bool any = store.scan_step(key, value);
  store.scan_end();
  if (any)
    throw CheckFailure("record " + text(key) + " is left after the deletes");
  if (records_.size() > 0 && store.get(records_.key(0), value)) {
    throw CheckFailure("a deleted key is still found");
  }
}

void WorkloadRunner::run(const std::function<std::unique_ptr<Store>()>& make,
                         const std::string& dir) {
  {
    const std::string path = make_dir(dir, "ascending");
    std::unique_ptr<Store> store = make();
    store->create(path);
    timed(kAscendingInsert,
          [&] { insert_all(*store, records_.in_key_order()); });
    scan_all(*store, true);  // the whole store, untimed
    store->close();
    closed_file_bytes_ = directory_bytes(path);
    store.reset();
    std::filesystem::remove_all(path);
  }
  const std::string path = make_dir(dir, "random");
  std::unique_ptr<Store> store = make();
  store->create(path);
  timed(kRandomInsert, [&] { insert_all(*store, records_.in_insert_order()); });
  open_file_bytes_ = directory_bytes(path);
  timed(kRandomLookup, [&] { look_up_all(*store); });
  timed(kForwardScan, [&] { scan_all(*store, true); });
  timed(kBackwardScan, [&] { scan_all(*store, false); });
  timed(kRandomDelete, [&] { delete_all(*store); });
  check_empty(*store);
  store->close();
  store.reset();
  std::filesystem::remove_all(path);
  // The traced run counts system calls only; its sizes are not reported.
  if (!marks_) largest_dataset_bytes_ = random_fill_bytes(make, dir);
}

// The random insert again, untimed, into a store of its own, which is then
// closed: every store has written all it holds by then (ours removes its
// log at the close), so the directory is the randomly filled dataset, the
// largest of the run, open while the peak was reached.
uint64_t WorkloadRunner::random_fill_bytes(
    const std::function<std::unique_ptr<Store>()>& make,
    const std::string& dir) {
  const std::string path = make_dir(dir, "sized");
  std::unique_ptr<Store> store = make();
  store->create(path);
  insert_all(*store, records_.in_insert_order());
  store->close();
  const uint64_t bytes = directory_bytes(path);
  store.reset();
  std::filesystem::remove_all(path);
  return bytes;
}

}  // namespace peer_bench
