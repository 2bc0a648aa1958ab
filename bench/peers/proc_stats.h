// bench/peers/proc_stats.h - what /proc tells about the calling process:
// bytes written (/proc/self/io), peak and current resident memory
// (/proc/self/status), and the bytes of the files in a directory.
#ifndef ORDX_BENCH_PEERS_PROC_STATS_H
#define ORDX_BENCH_PEERS_PROC_STATS_H

#include <cstdint>
#include <string>

namespace peer_bench {

struct IoCounters {
  uint64_t wchar = 0;        // bytes passed to write calls
  uint64_t write_bytes = 0;  // bytes sent (or to be sent) to storage
};

// The counters now; zeros when /proc/self/io cannot be read.
IoCounters read_io_counters();

// VmHWM of /proc/self/status in KiB (0 when unreadable).
uint64_t peak_resident_kib();

// Gives the heap's free memory back to the system (malloc_trim) and sets
// the peak back to what is resident now (writes 5 to
// /proc/self/clear_refs), so that memory freed before a measurement
// neither counts in the peak nor hides a store's own use. Returns the
// peak after it, in KiB: the baseline of a measurement.
uint64_t reset_peak_resident_kib();

// The bytes of the regular files in `dir` (not recursive).
uint64_t directory_bytes(const std::string& dir);

}  // namespace peer_bench

#endif  // ORDX_BENCH_PEERS_PROC_STATS_H
