// bench/peers/proc_stats.cc - /proc/self/io and /proc/self/status read
// with plain stdio, and a directory's file sizes.
#include "bench/peers/proc_stats.h"

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace peer_bench {
namespace {

// The number after `name` on its line of the file, 0 when missing.
uint64_t field_of(const char* file, const char* name) {
  std::FILE* f = std::fopen(file, "r");
  if (f == nullptr) return 0;
  char line[256];
  uint64_t value = 0;
  const std::size_t length = std::strlen(name);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, name, length) == 0) {
      unsigned long long v = 0;
      if (std::sscanf(line + length, " %llu", &v) == 1) value = v;
      break;
    }
  }
  std::fclose(f);
  return value;
}

}  // namespace

IoCounters read_io_counters() {
  return IoCounters{field_of("/proc/self/io", "wchar:"),
                    field_of("/proc/self/io", "write_bytes:")};
}

uint64_t peak_resident_kib() { return field_of("/proc/self/status", "VmHWM:"); }

uint64_t reset_peak_resident_kib() {
  malloc_trim(0);
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w"); f != nullptr) {
    std::fputs("5", f);
    std::fclose(f);
  }
  return peak_resident_kib();
}

uint64_t directory_bytes(const std::string& dir) {
  uint64_t total = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.is_regular_file(error)) total += entry.file_size(error);
  }
  return total;
}

}  // namespace peer_bench
