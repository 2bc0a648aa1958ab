// bench/peers/peer_bench_main.cc - peer_bench: the record manager (through
// its exports and through its key engine) against SQLite, LMDB and
// Berkeley DB on the same six workloads. The parent runs every store in a
// child process of its own (this program again, with --child), three runs
// each, then one traced run per store for the system calls, and prints the
// table. Exits 1 when any store gave a wrong result or failed a call.
//
// Usage: peer_bench [--n N] [--runs R] [--stores a,b,...] [--page-size P]
//                   [--no-strace]
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/peers/child_process.h"
#include "bench/peers/report.h"
#include "bench/peers/store.h"
#include "bench/peers/store_run.h"
#include "bench/peers/syscall_trace.h"

namespace peer_bench {
namespace {

struct Options {
  std::size_t n = 100000;
  int runs = 3;
  std::vector<std::string> stores = store_names();
  bool trace = true;
  int page_size = 2048;  // of the record manager's datasets
  // Child mode.
  std::string child_store;
  std::string dir;
  bool marks = false;
};

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--n" && has_value) {
      o.n = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--runs" && has_value) {
      o.runs = std::atoi(argv[++i]);
    } else if (arg == "--stores" && has_value) {
      o.stores = split(argv[++i]);
    } else if (arg == "--page-size" && has_value) {
      o.page_size = std::atoi(argv[++i]);
    } else if (arg == "--no-strace") {
      o.trace = false;
    } else if (arg == "--child" && has_value) {
      o.child_store = argv[++i];
    } else if (arg == "--dir" && has_value) {
      o.dir = argv[++i];
    } else if (arg == "--marks") {
      o.marks = true;
    } else {
      return false;
    }
  }
  return o.n > 0 && o.runs > 0 && o.page_size >= 1024 && o.page_size <= 32768 &&
         (o.page_size & (o.page_size - 1)) == 0;
}

std::string make_scratch_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
  pattern += "/peer-bench-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  return mkdtemp(name.data()) == nullptr ? std::string() : name.data();
}

// One store's runs; false when a run failed (its reason is on stderr).
bool measure_store(const Options& o, const std::string& exe,
                   const std::string& scratch, int run, StoreFigures& figures) {
  const std::string dir =
      scratch + "/" + figures.name + "-" + std::to_string(run);
  std::filesystem::create_directories(dir);
  std::fprintf(stderr, "run %d: %s\n", run, figures.name.c_str());
  const ChildResult child = run_child(
      {exe, "--child", figures.name, "--n", std::to_string(o.n), "--dir", dir});
  std::filesystem::remove_all(dir);
  const std::optional<StoreRun> parsed =
      child.exited_ok ? parse_store_run(child.output) : std::nullopt;
  if (!parsed) {
    std::fprintf(stderr, "peer_bench: the run of %s failed\n",
                 figures.name.c_str());
    return false;
  }
  figures.runs.push_back(*parsed);
  return true;
}

bool trace_store(const Options& o, const std::string& exe,
                 const std::string& scratch, StoreFigures& figures) {
  const std::string dir = scratch + "/" + figures.name + "-traced";
  std::filesystem::create_directories(dir);
  std::fprintf(stderr, "traced run: %s\n", figures.name.c_str());
  figures.syscalls = count_system_calls(exe, figures.name, o.n, dir);
  std::filesystem::remove_all(dir);
  if (!figures.syscalls) {
    std::fprintf(stderr, "peer_bench: the traced run of %s failed\n",
                 figures.name.c_str());
  }
  return figures.syscalls.has_value();
}

int run_parent(const Options& o) {
  for (const std::string& name : o.stores) {
    if (make_store(name) == nullptr) {
      std::fprintf(stderr, "peer_bench: no store named %s in this build\n",
                   name.c_str());
      return 2;
    }
  }
  setenv("ORDX_SYNC", "off", 1);  // the record manager's commits force nothing
  // The children, traced ones included, make their datasets with it.
  setenv("ORDX_BENCH_PAGE_SIZE", std::to_string(o.page_size).c_str(), 1);
  const std::string exe = own_executable();
  const std::string scratch = make_scratch_dir();
  if (exe.empty() || scratch.empty()) {
    std::perror("peer_bench: no executable path or scratch directory");
    return 1;
  }
  std::vector<StoreFigures> stores;
  for (const std::string& name : o.stores) stores.push_back({name, {}, {}});
  bool ok = true;
  // Runs interleave the stores, so that a slow spell of the machine falls
  // on all of them.
  for (int run = 1; run <= o.runs && ok; ++run) {
    for (StoreFigures& s : stores)
      ok = ok && measure_store(o, exe, scratch, run, s);
  }
  const bool trace = ok && o.trace && strace_available();
  if (ok && o.trace && !trace) {
    std::fprintf(stderr,
                 "peer_bench: strace not found: system calls not counted\n");
  }
  for (StoreFigures& s : stores)
    ok = ok && (!trace || trace_store(o, exe, scratch, s));
  std::filesystem::remove_all(scratch);
  if (!ok) return 1;
  print_report(stores, o.n, o.page_size);
  return 0;
}

}  // namespace
}  // namespace peer_bench

int main(int argc, char** argv) {
  peer_bench::Options options;
  if (!peer_bench::parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: peer_bench [--n N] [--runs R] [--stores a,b,...] "
                 "[--page-size P] [--no-strace]\n");
    return 2;
  }
  if (!options.child_store.empty()) {
    return peer_bench::run_store_child(options.child_store, options.n,
                                       options.dir, options.marks);
  }
  return peer_bench::run_parent(options);
}
