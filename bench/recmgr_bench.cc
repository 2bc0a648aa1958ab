// bench/recmgr_bench.cc - the record manager through its exports: puts in
// ascending and random key order, reads by key, walks in both directions,
// deletes, and reads through a secondary key, for records of 16 bytes,
// 1 KiB and 10 KiB. Datasets live in a scratch directory of the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "include/ordxhost.h"
#include "include/ordxmgr.h"

namespace ordx_bench {
namespace {

constexpr int16_t kKeyLength = 16;
constexpr uint32_t kSeed = 20240611;  // fixed: every run sees the same keys

// A record of one variable string: the payload of the shape's size.
constexpr char kPayloadLayout[] = "$";
// A record with a secondary key (field 1, values up to 12 bytes) and a
// payload string (field 2).
constexpr char kIndexedLayout[] = "X12$,$";
constexpr int16_t kNameKey = 1;
constexpr uint32_t kIndexedPayloadBytes = 16;

constexpr int16_t kPrimaryKey = 0;
constexpr int16_t kEqualFlags = ORD_GET_EQUAL | ORD_IF_ANY | ORD_WITH_RECORD;
constexpr int16_t kNextFlags = ORD_GET_NEXT | ORD_IF_ANY | ORD_WITH_RECORD;
constexpr int16_t kPreviousFlags =
    ORD_GET_PREVIOUS | ORD_IF_ANY | ORD_WITH_RECORD;

ScratchDir* g_dir = nullptr;  // made by main for the whole run

// What a benchmark stores: how many records, of which payload size, with
// which layout.
struct Shape {
  uint32_t bytes = 0;
  int records = 0;
  bool indexed = false;
  uint32_t var_size() const { return indexed ? 8 : 4; }
  uint32_t payload_at() const { return indexed ? 4 : 0; }
  const char* layout() const {
    return indexed ? kIndexedLayout : kPayloadLayout;
  }
  std::string tag() const {
    return std::string(indexed ? "ix" : "pl") + std::to_string(bytes) + "-" +
           std::to_string(records);
  }
};

Shape payload_shape(const benchmark::State& state) {
  return {static_cast<uint32_t>(state.range(0)),
          static_cast<int>(state.range(1)), false};
}

Shape indexed_shape(const benchmark::State& state) {
  return {kIndexedPayloadBytes, static_cast<int>(state.range(0)), true};
}

// Primary key of record i: "k" and eight digits, so that key order is
// record order.
std::string key_of(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "k%08d", i);
  return text;
}

// Secondary value of record i: distinct for every i below the prime
// 99,999,989 and in an order unrelated to the primary keys.
std::string name_of(int i) {
  char text[16];
  const auto scrambled = static_cast<uint64_t>(i) * 7919u % 99999989u;
  std::snprintf(text, sizeof text, "n%08llu",
                static_cast<unsigned long long>(scrambled));
  return text;
}

// 0 .. n-1, shuffled with the fixed seed when asked.
std::vector<int> record_order(int n, bool shuffled) {
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(kSeed));
  return order;
}

// A new dataset base name in the scratch directory.
std::string next_base(const std::string& tag) {
  static int counter = 0;
  return g_dir->path() + "/" + tag + "-" + std::to_string(++counter);
}

int create_dataset(const std::string& base, const char* layout) {
  const HostString path(base);
  const HostString layout_text(layout);
  const int16_t key_length = kKeyLength;
  return ODXCREATE(path.get(), &key_length, layout_text.get());
}

int open_dataset(const std::string& base, int16_t& handle) {
  const HostString path(base);
  return ODXOPEN(path.get(), &handle);
}

int kill_dataset(const std::string& base) {
  const HostString path(base);
  return ODXKILL(path.get());
}

constexpr const char* kDataFiles[] = {".OXD", ".OXF", ".OXM"};

// Bytes of the dataset's data, first-key and map files.
uint64_t disk_bytes(const std::string& base) {
  uint64_t total = 0;
  for (const char* ext : kDataFiles) {
    std::error_code error;
    const auto size = std::filesystem::file_size(base + ext, error);
    if (!error) total += size;
  }
  return total;
}

// Copies the closed dataset `from` to `to`.
bool copy_dataset(const std::string& from, const std::string& to) {
  for (const char* ext : kDataFiles) {
    if (!std::filesystem::exists(from + ext)) continue;
    std::error_code error;
    std::filesystem::copy_file(from + ext, to + ext, error);
    if (error) return false;
  }
  return true;
}

// A host record variable for one shape, with its strings.
class RecordWriter {
 public:
  explicit RecordWriter(const Shape& shape)
      : shape_(shape),
        var_(shape.var_size()),
        payload_(std::string(shape.bytes, 'p')) {
    var_.set_u32(shape.payload_at(), payload_.get());
    if (shape.indexed) var_.set_u32(0, name_.get());
  }

  // ODXPUT of record i under its key (add or replace).
  int put(int16_t dataset, int i) {
    if (!key_.set(key_of(i))) return ORD_OUT_OF_MEMORY;
    if (shape_.indexed && !name_.set(name_of(i))) return ORD_OUT_OF_MEMORY;
    const int16_t mode = ORD_PUT_ANY;
    return ODXPUT(&dataset, key_.get(), var_.data(), &mode);
  }

  int put_all(int16_t dataset, const std::vector<int>& order) {
    for (int i : order) {
      if (const int rc = put(dataset, i); rc != ORD_OK) return rc;
    }
    return ORD_OK;
  }

 private:
  Shape shape_;
  RecordVar var_;
  HostString key_;
  HostString name_;
  HostString payload_;
};

// The dataset holding every record of `shape`, put in ascending order once
// per run and then reused (closed) by the read and delete benchmarks.
// Empty when it could not be made.
std::string filled_dataset(const Shape& shape) {
  static std::map<std::string, std::string> made;
  if (auto it = made.find(shape.tag()); it != made.end()) return it->second;
  const std::string base = next_base("filled-" + shape.tag());
  int16_t handle = 0;
  if (create_dataset(base, shape.layout()) != ORD_OK) return {};
  if (open_dataset(base, handle) != ORD_OK) return {};
  RecordWriter writer(shape);
  const int put_rc = writer.put_all(handle, record_order(shape.records, false));
  if (ODXCLOSE(&handle) != ORD_OK || put_rc != ORD_OK) return {};
  made[shape.tag()] = base;
  return base;
}

// An open dataset, closed with the object.
class OpenDataset {
 public:
  OpenDataset(benchmark::State& state, const std::string& base) {
    ok_ = !base.empty() &&
          expect_code(state, open_dataset(base, handle_), ORD_OK, "ODXOPEN");
    if (base.empty()) fail(state, "the filled dataset could not be made");
  }
  ~OpenDataset() {
    if (ok_) (void)ODXCLOSE(&handle_);
  }
  OpenDataset(const OpenDataset&) = delete;
  OpenDataset& operator=(const OpenDataset&) = delete;

  bool ok() const { return ok_; }
  int16_t handle() const { return handle_; }

 private:
  int16_t handle_ = 0;
  bool ok_ = false;
};

// The outputs of ODXGET: key found, primary key and a record variable
// whose decoded strings are freed at the end.
class GetOutputs {
 public:
  explicit GetOutputs(const Shape& shape) : shape_(shape), var_(8) {}
  ~GetOutputs() {
    var_.free_string_at(0);
    var_.free_string_at(4);
  }

  int get(int16_t dataset, int16_t key_number, int16_t flags, HSTR key) {
    return ODXGET(&dataset, &key_number, &flags, key, found_.get(),
                  primary_.get(), var_.data());
  }
  // Whether the decoded record holds a payload of the shape's size.
  bool payload_ok() const {
    return HostStrLen(var_.u32_at(shape_.payload_at())) == shape_.bytes;
  }

 private:
  Shape shape_;
  RecordVar var_;
  HostString found_;
  HostString primary_;
};

void set_rates(benchmark::State& state, int64_t records, uint32_t bytes) {
  state.SetItemsProcessed(records);
  state.SetBytesProcessed(records * static_cast<int64_t>(bytes));
}

// ---- Puts -----------------------------------------------------------------

// One timed fill: N puts into a new, empty dataset, then ODXFLUSH. Create,
// open, close and kill stay outside the timing. Returns the bytes the
// closed dataset takes on disk, or 0 after a failure.
uint64_t timed_fill(benchmark::State& state, const Shape& shape,
                    const std::vector<int>& order) {
  state.PauseTiming();
  const std::string base = next_base("put-" + shape.tag());
  int16_t handle = 0;
  if (!expect_code(state, create_dataset(base, shape.layout()), ORD_OK,
                   "ODXCREATE") ||
      !expect_code(state, open_dataset(base, handle), ORD_OK, "ODXOPEN")) {
    state.ResumeTiming();
    return 0;
  }
  RecordWriter writer(shape);
  state.ResumeTiming();
  const int put_rc = writer.put_all(handle, order);
  const int flush_rc = ODXFLUSH(&handle);
  state.PauseTiming();
  const int close_rc = ODXCLOSE(&handle);
  const uint64_t bytes = disk_bytes(base);
  const int kill_rc = kill_dataset(base);
  state.ResumeTiming();
  const bool ok = expect_code(state, put_rc, ORD_OK, "ODXPUT") &&
                  expect_code(state, flush_rc, ORD_OK, "ODXFLUSH") &&
                  expect_code(state, close_rc, ORD_OK, "ODXCLOSE") &&
                  expect_code(state, kill_rc, ORD_OK, "ODXKILL");
  return ok ? bytes : 0;
}

void run_puts(benchmark::State& state, const Shape& shape, bool shuffled) {
  const std::vector<int> order = record_order(shape.records, shuffled);
  uint64_t on_disk = 0;
  for (auto _ : state) {
    on_disk = timed_fill(state, shape, order);
    if (on_disk == 0) return;
  }
  set_rates(state, state.iterations() * shape.records, shape.bytes);
  const double records = shape.records;
  state.counters["disk_B_per_rec"] = static_cast<double>(on_disk) / records;
  state.counters["disk_per_payload"] =
      static_cast<double>(on_disk) / (records * shape.bytes);
}

void BM_Put(benchmark::State& state, bool shuffled) {
  run_puts(state, payload_shape(state), shuffled);
}

void BM_PutIndexed(benchmark::State& state, bool shuffled) {
  run_puts(state, indexed_shape(state), shuffled);
}

// ---- Reads by key ---------------------------------------------------------

// Keys (or secondary values) of 4096 records picked at random.
std::vector<std::string> random_lookups(const Shape& shape, bool by_name) {
  std::mt19937 rng(kSeed);
  std::uniform_int_distribution<int> pick(0, shape.records - 1);
  std::vector<std::string> texts(4096);
  for (auto& t : texts) t = by_name ? name_of(pick(rng)) : key_of(pick(rng));
  return texts;
}

// ODXGET by equal key of a random stored key each iteration; every lookup
// must hit and deliver the whole record.
void run_lookups(benchmark::State& state, const Shape& shape,
                 int16_t key_number) {
  const OpenDataset dataset(state, filled_dataset(shape));
  if (!dataset.ok()) return;
  const std::vector<std::string> texts =
      random_lookups(shape, key_number != kPrimaryKey);
  HostString key;
  GetOutputs out(shape);
  std::size_t next = 0;
  for (auto _ : state) {
    const int rc = key.set(texts[next]) ? out.get(dataset.handle(), key_number,
                                                  kEqualFlags, key.get())
                                        : ORD_OUT_OF_MEMORY;
    next = (next + 1) % texts.size();
    if (!expect_code(state, rc, ORD_OK, "ODXGET equal")) return;
    if (!out.payload_ok()) return fail(state, "record decoded wrongly");
  }
  set_rates(state, state.iterations(), shape.bytes);
}

void BM_GetEqual(benchmark::State& state) {
  run_lookups(state, payload_shape(state), kPrimaryKey);
}

void BM_GetEqualSecondary(benchmark::State& state) {
  run_lookups(state, indexed_shape(state), kNameKey);
}

// ---- Walks ----------------------------------------------------------------

// One walk over the whole key from its end: ODXBOF / ODXEOF, then ODXGET
// next / previous with the record until ORD_NOT_FOUND. False (the
// benchmark failed) when a call fails or the walk misses a record.
bool walk_once(benchmark::State& state, int16_t handle, const Shape& shape,
               int16_t key_number, bool forwards, GetOutputs& out) {
  const int start_rc =
      forwards ? ODXBOF(&handle, &key_number) : ODXEOF(&handle, &key_number);
  if (!expect_code(state, start_rc, ORD_OK, "ODXBOF/ODXEOF")) return false;
  const int16_t flags = forwards ? kNextFlags : kPreviousFlags;
  const HostString empty;
  int seen = 0;
  int rc = ORD_OK;
  while ((rc = out.get(handle, key_number, flags, empty.get())) == ORD_OK) {
    if (!out.payload_ok()) {
      fail(state, "record decoded wrongly");
      return false;
    }
    ++seen;
  }
  if (!expect_code(state, rc, ORD_NOT_FOUND, "ODXGET step")) return false;
  if (seen != shape.records) {
    fail(state, "the walk met " + std::to_string(seen) + " records");
    return false;
  }
  return true;
}

void run_walks(benchmark::State& state, const Shape& shape, int16_t key_number,
               bool forwards) {
  const OpenDataset dataset(state, filled_dataset(shape));
  if (!dataset.ok()) return;
  GetOutputs out(shape);
  for (auto _ : state) {
    if (!walk_once(state, dataset.handle(), shape, key_number, forwards, out)) {
      return;
    }
  }
  set_rates(state, state.iterations() * shape.records, shape.bytes);
}

void BM_Walk(benchmark::State& state, bool forwards) {
  run_walks(state, payload_shape(state), kPrimaryKey, forwards);
}

void BM_WalkSecondary(benchmark::State& state, bool forwards) {
  run_walks(state, indexed_shape(state), kNameKey, forwards);
}

// ---- Deletes --------------------------------------------------------------

// Whether the open dataset reports no records.
bool is_empty(benchmark::State& state, int16_t handle) {
  RecordVar info(ORD_INFO_SIZE);
  const HostString layout;
  info.set_u32(ORD_INFO_LAYOUT, layout.get());
  if (!expect_code(state, ODXINFO(&handle, info.data()), ORD_OK, "ODXINFO")) {
    return false;
  }
  if (info.u32_at(ORD_INFO_RECORDS) == 0) return true;
  fail(state, "records left after deleting them all");
  return false;
}

// One timed emptying of a copy of the filled dataset: N ODXDELETE calls
// and ODXFLUSH; copy, open, close and kill stay outside the timing.
bool timed_empty(benchmark::State& state, const Shape& shape,
                 const std::string& filled, const std::vector<int>& order) {
  state.PauseTiming();
  const std::string base = next_base("delete-" + shape.tag());
  int16_t handle = 0;
  const bool copied = copy_dataset(filled, base);
  if (!copied) fail(state, "the filled dataset could not be copied");
  bool ok = copied &&
            expect_code(state, open_dataset(base, handle), ORD_OK, "ODXOPEN");
  if (!ok) {
    state.ResumeTiming();
    return false;
  }
  HostString key;
  state.ResumeTiming();
  int rc = ORD_OK;
  for (auto i = order.begin(); rc == ORD_OK && i != order.end(); ++i) {
    rc =
        key.set(key_of(*i)) ? ODXDELETE(&handle, key.get()) : ORD_OUT_OF_MEMORY;
  }
  const int flush_rc = ODXFLUSH(&handle);
  state.PauseTiming();
  ok = expect_code(state, rc, ORD_OK, "ODXDELETE") &&
       expect_code(state, flush_rc, ORD_OK, "ODXFLUSH") &&
       is_empty(state, handle);
  ok = expect_code(state, ODXCLOSE(&handle), ORD_OK, "ODXCLOSE") && ok;
  ok = expect_code(state, kill_dataset(base), ORD_OK, "ODXKILL") && ok;
  state.ResumeTiming();
  return ok;
}

void BM_DeleteAll(benchmark::State& state, bool shuffled) {
  const Shape shape = payload_shape(state);
  const std::string filled = filled_dataset(shape);
  if (filled.empty()) return fail(state, "the filled dataset was not made");
  const std::vector<int> order = record_order(shape.records, shuffled);
  for (auto _ : state) {
    if (!timed_empty(state, shape, filled, order)) return;
  }
  set_rates(state, state.iterations() * shape.records, shape.bytes);
}

// ---- Registration -----------------------------------------------------------

// Payload size and record count: small records in three dataset sizes
// (does the cost per record grow with the dataset?), records of two
// fragments, records of eleven fragments.
void add_shapes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bytes", "records"});
  b->Args({16, 2500})->Args({16, 10000})->Args({16, 40000});
  b->Args({1024, 2000})->Args({10240, 500});
}

void record_shapes(benchmark::internal::Benchmark* b) {
  add_shapes(b);
  b->Unit(benchmark::kMillisecond);
}

void indexed_shapes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"records"})->Arg(10000)->Unit(benchmark::kMillisecond);
}

void lookup_shapes(benchmark::internal::Benchmark* b) {
  add_shapes(b);
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(BM_Put, ascending, false)->Apply(record_shapes);
BENCHMARK_CAPTURE(BM_Put, random, true)->Apply(record_shapes);
BENCHMARK(BM_GetEqual)->Apply(lookup_shapes);
BENCHMARK_CAPTURE(BM_Walk, next, true)->Apply(record_shapes);
BENCHMARK_CAPTURE(BM_Walk, previous, false)->Apply(record_shapes);
BENCHMARK_CAPTURE(BM_DeleteAll, ascending, false)->Apply(record_shapes);
BENCHMARK_CAPTURE(BM_DeleteAll, random, true)->Apply(record_shapes);
BENCHMARK_CAPTURE(BM_PutIndexed, ascending, false)->Apply(indexed_shapes);
BENCHMARK_CAPTURE(BM_PutIndexed, random, true)->Apply(indexed_shapes);
BENCHMARK(BM_GetEqualSecondary)
    ->ArgNames({"records"})
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WalkSecondary, next, true)->Apply(indexed_shapes);

}  // namespace
}  // namespace ordx_bench

int main(int argc, char** argv) {
  ordx_bench::ScratchDir dir("ordx-bench-recmgr");
  if (!dir.valid()) {
    std::perror("mkdtemp");
    return 1;
  }
  ordx_bench::g_dir = &dir;
  return ordx_bench::run_benchmarks(argc, argv);
}
