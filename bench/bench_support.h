// bench/bench_support.h - what both benchmark programs share: host strings
// and record variables that free themselves, a scratch directory, and the
// failure flag that makes a run whose exports failed exit non-zero. Host
// program side: include/ only.
#ifndef ORDX_BENCH_BENCH_SUPPORT_H
#define ORDX_BENCH_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "include/ordxhost.h"

namespace ordx_bench {

// A host string variable holding `text`, freed with the object.
class HostString {
 public:
  explicit HostString(std::string_view text = {});
  ~HostString();
  HostString(const HostString&) = delete;
  HostString& operator=(const HostString&) = delete;

  HSTR get() const { return handle_; }
  // Replaces the text; false when the platform refuses.
  bool set(std::string_view text);

 private:
  HSTR handle_;
};

// The text of a host string (empty for 0 or an unknown handle).
std::string text_of(HSTR s);

// A host record variable: a zeroed, locked global block of `size` bytes,
// freed with the object. Host string handles stored in it are the owner's
// to free (see free_string_at).
class RecordVar {
 public:
  explicit RecordVar(uint32_t size);
  ~RecordVar();
  RecordVar(const RecordVar&) = delete;
  RecordVar& operator=(const RecordVar&) = delete;

  void* data() { return base_; }
  bool valid() const { return base_ != nullptr; }
  void set_u32(uint32_t at, uint32_t value);
  uint32_t u32_at(uint32_t at) const;
  // Frees the host string whose handle stands at `at` and zeroes the field.
  void free_string_at(uint32_t at);

 private:
  uint32_t size_;
  uint16_t handle_;
  uint8_t* base_;
};

// A fresh directory made with mkdtemp under $TMPDIR (or /tmp), removed with
// everything in it when the object goes.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool valid() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Marks the benchmark failed with `what` and remembers that the run failed.
void fail(benchmark::State& state, const std::string& what);

// True when `code` is `expected`; otherwise fails the benchmark with a
// message naming the call and both codes.
bool expect_code(benchmark::State& state, int code, int expected,
                 std::string_view call);

// Whether any benchmark of the run failed.
bool any_failure();

// Runs the benchmarks named on the command line; 1 when one of them failed
// or an argument was not understood, else 0.
int run_benchmarks(int argc, char** argv);

}  // namespace ordx_bench

#endif  // ORDX_BENCH_BENCH_SUPPORT_H
