// bench/bench_support.cc - host strings, record variables, the scratch
// directory and the run's failure flag for the benchmark programs.
#include "bench/bench_support.h"

#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace ordx_bench {
namespace {

// Run-wide flag shared by every benchmark. Only fail() sets it, and nothing resets it, so one
// failure anywhere makes run_benchmarks exit 1.
std::atomic<bool> g_failed{false};

// Host string lengths are 16-bit, so longer text is clamped: 70000 bytes gives 65535. The
// constructor therefore keeps only a prefix of over-long text.
uint16_t length16(std::string_view text) {
  return static_cast<uint16_t>(text.size() > 0xFFFF ? 0xFFFF : text.size());
}

}  // namespace

HostString::HostString(std::string_view text)
    : handle_(HostStrNew(text.data(), length16(text))) {}

HostString::~HostString() { HostStrFree(handle_); }

bool HostString::set(std::string_view text) {
  // The size test comes first, so set refuses over-long text rather than storing the clamped
  // prefix as the constructor does.
  return text.size() <= 0xFFFF &&
         HostStrSet(handle_, text.data(), length16(text)) == 0;
}

std::string text_of(HSTR s) {
  const char* data = HostStrData(s);
  // A null data pointer gives an empty string. Otherwise the length comes from HostStrLen rather
  // than from a search for a NUL.
  return data == nullptr ? std::string() : std::string(data, HostStrLen(s));
}

// Members initialise in declaration order (size_, handle_, base_), so the block is allocated
// before it is locked. A null base_ makes valid() false and turns every accessor into a no-op.
RecordVar::RecordVar(uint32_t size)
    : size_(size),
      handle_(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size)),
      base_(static_cast<uint8_t*>(GlobalLock(handle_))) {}

RecordVar::~RecordVar() {
  // Handle 0 means GlobalAlloc failed, so there is nothing to unlock or free.
  if (handle_ == 0) return;
  GlobalUnlock(handle_);
  GlobalFree(handle_);
}

void RecordVar::set_u32(uint32_t at, uint32_t value) {
  // Testing at > size_ first keeps size_ - at from wrapping. With size_ 8, at 4 is written but at
  // 5 leaves 3 bytes and is silently ignored.
  if (base_ == nullptr || at > size_ || size_ - at < 4) return;
  for (int i = 0; i < 4; ++i) {
    // Little-endian: 0x11223344 is stored as 44 33 22 11.
    base_[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

uint32_t RecordVar::u32_at(uint32_t at) const {
  // An out-of-range or unlocked read answers 0, which free_string_at then passes on as the handle.
  if (base_ == nullptr || at > size_ || size_ - at < 4) return 0;
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    value |= static_cast<uint32_t>(base_[at + i]) << (8 * i);
  }
  return value;
}

void RecordVar::free_string_at(uint32_t at) {
  // Zeroing the field afterwards keeps a second call from handing the same handle to HostStrFree
  // again.
  HostStrFree(u32_at(at));
  set_u32(at, 0);
}

ScratchDir::ScratchDir(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, so the base falls back to /tmp.
  std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
  pattern += "/" + prefix + "-XXXXXX";
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy of
  // the pattern.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // On failure path_ stays empty: valid() is false and the destructor removes nothing.
  if (mkdtemp(name.data()) != nullptr) path_ = name.data();
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
  std::filesystem::remove_all(path_, ignored);
}

void fail(benchmark::State& state, const std::string& what) {
  g_failed = true;
  state.SkipWithError(what.c_str());
}

bool expect_code(benchmark::State& state, int code, int expected,
                 std::string_view call) {
  if (code == expected) return true;
  // The message reads, for example, "ODXPUT returned 3, expected 0".
  fail(state, std::string(call) + " returned " + std::to_string(code) +
                  ", expected " + std::to_string(expected));
  return false;
}

bool any_failure() { return g_failed; }

int run_benchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Stops with 1 before running anything when an argument was not understood.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Checked after Shutdown, so a benchmark that skipped with an error still makes the process exit
  // 1.
  if (any_failure()) {
    std::fprintf(stderr, "a benchmark failed: see its error above\n");
    return 1;
  }
  return 0;
}

}  // namespace ordx_bench
