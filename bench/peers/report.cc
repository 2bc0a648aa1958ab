// bench/peers/report.cc - medians, ratios, the table and the targets.
#include "bench/peers/report.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace peer_bench {
namespace {

// These names pick the stores that the ratio columns and targets are measured by. If no store has
// the name, find returns null, those cells print "-" and the targets are skipped.
constexpr const char* kExports = "ordx-exports";
constexpr const char* kEngine = "ordx-engine";
constexpr double kMiB = 1024.0 * 1024.0;

// The values are taken by copy because they are sorted. For an even count the two middle values
// are averaged: {3,1,4,2} sorts to 1,2,3,4, giving (2+3)/2 = 2.5. An empty list gives 0.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid]
                                : (values[mid - 1] + values[mid]) / 2;
}

double median_of(const StoreFigures& s,
                 const std::function<double(const StoreRun&)>& figure) {
  std::vector<double> values;
  for (const StoreRun& run : s.runs) values.push_back(figure(run));
  return median(values);
}

// The rate is worked out per run and then the median is taken. A run with zero seconds counts as 0
// ops/s in that median.
double ops_per_second(const StoreFigures& s, int w) {
  return median_of(s, [w](const StoreRun& r) {
    const WorkloadResult& x = r.workloads[w];
    return x.seconds > 0 ? static_cast<double>(x.operations) / x.seconds : 0;
  });
}

// `field` selects wchar or write_bytes. For example 2,000,000 bytes over 100,000 operations gives
// 20 B/op. Zero operations gives 0.
double per_op(const StoreFigures& s, int w, uint64_t IoCounters::*field) {
  return median_of(s, [w, field](const StoreRun& r) {
    const WorkloadResult& x = r.workloads[w];
    return x.operations == 0 ? 0
                             : static_cast<double>(x.written.*field) /
                                   static_cast<double>(x.operations);
  });
}

// Peak and baseline are in KiB; their difference is turned into bytes. Peak 51200 minus baseline
// 10240 is 40960 KiB, which is 41,943,040 bytes, or 40 MiB.
double peak_above_baseline(const StoreFigures& s) {
  return median_of(s, [](const StoreRun& r) {
    return (static_cast<double>(r.peak_kib) -
            static_cast<double>(r.baseline_kib)) *
           1024.0;
  });
}

// The store's files when closed holding all N records in key order (after
// the ascending insert).
double closed_file_bytes(const StoreFigures& s) {
  return median_of(s, [](const StoreRun& r) {
    return static_cast<double>(r.closed_file_bytes);
  });
}

// The largest dataset of the run, closed: the randomly filled one,
// open while the peak is reached. The memory target is set against it.
double largest_dataset_bytes(const StoreFigures& s) {
  return median_of(s, [](const StoreRun& r) {
    return static_cast<double>(r.largest_dataset_bytes);
  });
}

// Linear search that returns the first store with the name, or null.
const StoreFigures* find(const std::vector<StoreFigures>& stores,
                         const std::string& name) {
  for (const StoreFigures& s : stores) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// Our median rate over the other store's median rate: 150000 / 100000 prints "1.50". A store
// compared with itself prints 1.00. The result is "-" when our store is absent or theirs has no
// rate.
std::string ratio_text(const StoreFigures* ours, const StoreFigures& s, int w) {
  if (ours == nullptr) return "-";
  const double theirs = ops_per_second(s, w);
  if (theirs <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", ops_per_second(*ours, w) / theirs);
  return text;
}

// The traced run's count for the workload is divided by the operation count of the first measured
// run. This assumes every run performs the same number of operations.
std::string syscall_text(const StoreFigures& s, int w) {
  if (!s.syscalls || s.runs.empty()) return "n/a";
  const uint64_t ops = s.runs.front().workloads[w].operations;
  char text[32];
  std::snprintf(text, sizeof text, "%.2f",
                ops == 0 ? 0.0
                         : static_cast<double>((*s.syscalls)[w]) /
                               static_cast<double>(ops));
  return text;
}

void print_rates(const std::vector<StoreFigures>& stores) {
  const StoreFigures* exports = find(stores, kExports);
  const StoreFigures* engine = find(stores, kEngine);
  std::printf(
      "| workload | store | ops/s | exports / store | engine / store | "
      "syscalls/op | wchar B/op | write_bytes B/op |\n"
      "|---|---|---:|---:|---:|---:|---:|---:|\n");
  // Rows are grouped by workload, and within a workload the stores appear in the order given.
  for (int w = 0; w < kWorkloadCount; ++w) {
    for (const StoreFigures& s : stores) {
      std::printf("| %s | %s | %.0f | %s | %s | %s | %.1f | %.1f |\n",
                  workload_name(w), s.name.c_str(), ops_per_second(s, w),
                  ratio_text(exports, s, w).c_str(),
                  ratio_text(engine, s, w).c_str(), syscall_text(s, w).c_str(),
                  per_op(s, w, &IoCounters::wchar),
                  per_op(s, w, &IoCounters::write_bytes));
    }
  }
}

void print_memory(const std::vector<StoreFigures>& stores) {
  std::printf(
      "\n| store | baseline MiB | peak above baseline MiB | file MiB "
      "(closed / open) | largest dataset MiB | largest dataset + 4 MiB |\n"
      "|---|---:|---:|---:|---:|---:|\n");
  for (const StoreFigures& s : stores) {
    // Baseline KiB are turned into bytes so that they share the kMiB divisor with the other
    // columns.
    const double baseline = median_of(s, [](const StoreRun& r) {
      return static_cast<double>(r.baseline_kib) * 1024.0;
    });
    const double open = median_of(s, [](const StoreRun& r) {
      return static_cast<double>(r.open_file_bytes);
    });
    std::printf("| %s | %.1f | %.1f | %.1f / %.1f | %.1f | %.1f |\n",
                s.name.c_str(), baseline / kMiB, peak_above_baseline(s) / kMiB,
                closed_file_bytes(s) / kMiB, open / kMiB,
                largest_dataset_bytes(s) / kMiB,
                (largest_dataset_bytes(s) + 4 * kMiB) / kMiB);
  }
}

// One target: ours (`who`) at `w` against the best of `peers`.
void print_rate_target(const std::vector<StoreFigures>& stores, const char* who,
                       int w, const std::vector<std::string>& peers) {
  const StoreFigures* ours = find(stores, who);
  // The peer with the highest median rate becomes the best. On a tie the earlier peer in `peers`
  // is kept.
  const StoreFigures* best = nullptr;
  for (const std::string& p : peers) {
    const StoreFigures* s = find(stores, p);
    if (s != nullptr &&
        (best == nullptr || ops_per_second(*s, w) > ops_per_second(*best, w))) {
      best = s;
    }
  }
  // When our store or every peer is absent, the target line is not printed.
  if (ours == nullptr || best == nullptr) return;
  // "met" needs a ratio of at least 1, meaning our median rate is at least equal to the best
  // peer's.
  const double ratio = ops_per_second(*ours, w) / ops_per_second(*best, w);
  std::printf("- %s, %s >= best of", who, workload_name(w));
  for (const std::string& p : peers) std::printf(" %s", p.c_str());
  std::printf(" (%s): ratio %.2f: %s\n", best->name.c_str(), ratio,
              ratio >= 1.0 ? "met" : "NOT met");
}

void print_targets(const std::vector<StoreFigures>& stores) {
  std::printf("\nTargets (ratios of this run's medians):\n");
  // Random lookups of the exports are held against lmdb alone; the write workloads below are held
  // against sqlite and lmdb.
  print_rate_target(stores, kExports, kRandomLookup, {"lmdb"});
  for (int w : {kAscendingInsert, kRandomInsert, kRandomDelete}) {
    print_rate_target(stores, kExports, w, {"sqlite", "lmdb"});
    // The ratio to bdb is shown for information only and marks nothing met or not met.
    if (const StoreFigures* bdb = find(stores, "bdb"); bdb != nullptr) {
      std::printf("  (to bdb: %s)\n",
                  ratio_text(find(stores, kExports), *bdb, w).c_str());
    }
  }
  for (int w : {kForwardScan, kBackwardScan}) {
    print_rate_target(stores, kExports, w, {"sqlite", "bdb"});
  }
  for (int w : {kForwardScan, kBackwardScan}) {
    print_rate_target(stores, kEngine, w, {"lmdb"});
  }
  for (const char* who : {kExports, kEngine}) {
    const StoreFigures* s = find(stores, who);
    if (s == nullptr) continue;
    const double peak = peak_above_baseline(*s);
    // The peak above baseline must not exceed the largest dataset plus 4 MiB. A 30 MiB dataset
    // gives a 34 MiB limit.
    const double limit = largest_dataset_bytes(*s) + 4 * kMiB;
    std::printf(
        "- %s, peak memory above baseline %.1f MiB <= largest dataset "
        "+ 4 MiB = %.1f MiB: %s\n",
        who, peak / kMiB, limit / kMiB, peak <= limit ? "met" : "NOT met");
    // The same peak, also set against the closed key-ordered dataset, printed as a second reading.
    const double closed_limit = closed_file_bytes(*s) + 4 * kMiB;
    std::printf(
        "  (against the closed key-ordered dataset + 4 MiB = %.1f MiB: "
        "%s)\n",
        closed_limit / kMiB, peak <= closed_limit ? "met" : "NOT met");
  }
}

}  // namespace

void print_report(const std::vector<StoreFigures>& stores, std::size_t n,
                  int page_size) {
  // The run count shown is that of the first store.
  std::printf(
      "N = %zu records (11-byte keys, 100-byte values), median of %zu "
      "run(s) per store; record manager pages of %d bytes\n\n",
      n, stores.empty() ? std::size_t{0} : stores.front().runs.size(),
      page_size);
  print_rates(stores);
  print_memory(stores);
  print_targets(stores);
}

}  // namespace peer_bench
