// bench/strkit_bench.cc - the string toolkit through its exports: reading,
// counting and finding fields of a long delimited text, putting, inserting
// and removing its middle field and replacing its delimiters, sorted
// insertion, whole-record packing and unpacking, trimming, translating and
// reversing texts of about 64 KiB; and memchr and memcpy over the same
// texts, the pace a byte scan can reach on this machine and the one copy
// that every result of the length of its text costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "include/lexorn.h"
#include "include/ordxhost.h"

namespace ordx_bench {
namespace {

constexpr uint32_t kSeed = 20240611;  // fixed: every run sees the same texts
constexpr int kLongFields = 9000;     // fields of the long text (7 bytes each)

// A string result of an export, freed with the object.
class Result {
 public:
  explicit Result(HSTR handle) : handle_(handle) {}
  ~Result() { HostStrFree(handle_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  HSTR get() const { return handle_; }

 private:
  HSTR handle_;
};

// Field i of the long text: "f" and five digits, so the fields are sorted.
std::string field_of(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "f%05d", i);
  return text;
}

// "f00001,f00002,...": kLongFields fields, 62,999 bytes.
std::string long_text() {
  std::string text;
  for (int i = 1; i <= kLongFields; ++i) {
    if (i > 1) text += ',';
    text += field_of(i);
  }
  return text;
}

// ---- Delimited fields -------------------------------------------------------

// DS_GETFIELD of field `number`.
void BM_GetField(benchmark::State& state, int16_t number) {
  const std::string text = long_text();
  const HostString source(text), comma(",");
  const std::string expected = field_of(number);
  for (auto _ : state) {
    const Result field(DS_GETFIELD(source.get(), comma.get(), &number));
    if (text_of(field.get()) != expected) return fail(state, "wrong field");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(text.size()));
}

void BM_CountFields(benchmark::State& state) {
  const std::string text = long_text();
  const HostString source(text), comma(",");
  for (auto _ : state) {
    const int16_t count = DS_COUNTFIELDS(source.get(), comma.get());
    if (count != kLongFields) return fail(state, "wrong count");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(text.size()));
}

// DS_FINDFIELD of the field before the last one, from field 1, in `mode`
// (0 ordered, 1 whole, 3 contains; 4 added ignores case).
void BM_FindField(benchmark::State& state, int16_t mode) {
  const std::string text = long_text();
  const HostString source(text), comma(",");
  const int16_t target = kLongFields - 1;
  const HostString value(field_of(target));
  const int16_t first = 1;
  for (auto _ : state) {
    const int16_t found =
        DS_FINDFIELD(source.get(), comma.get(), &first, value.get(), &mode);
    if (found != target) return fail(state, "wrong field number");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(text.size()));
}

// The field in the middle of the long text, which every edit below changes.
constexpr int16_t kMiddleField = kLongFields / 2;

// `edit(source, comma, value)` for the middle field: its result must be
// `expected`. Each run reads the text and writes a result of about its
// length, so the rate is set against the long text's bytes.
template <class Edit>
void run_field_edit(benchmark::State& state, const std::string& expected,
                    Edit edit) {
  const std::string text = long_text();
  const HostString source(text), comma(","), value("middle");
  if (text_of(Result(edit(source, comma, value)).get()) != expected) {
    return fail(state, "wrong result");
  }
  for (auto _ : state) {
    const Result result(edit(source, comma, value));
    if (HostStrLen(result.get()) != expected.size()) {
      return fail(state, "wrong length");
    }
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(text.size()));
}

// The long text with its middle field cut out at `[begin, end)` and
// `replacement` put in its place.
std::string long_text_with(std::size_t begin, std::size_t end,
                           const std::string& replacement) {
  const std::string text = long_text();
  return text.substr(0, begin) + replacement + text.substr(end);
}

// Where the middle field of the long text starts (7 bytes a field).
std::size_t middle_at() {
  return static_cast<std::size_t>(kMiddleField - 1) * 7;
}

void BM_PutField(benchmark::State& state) {
  const std::size_t at = middle_at();
  run_field_edit(
      state, long_text_with(at, at + 6, "middle"),
      [](const HostString& t, const HostString& d, const HostString& v) {
        int16_t n = kMiddleField;
        return DS_PUTFIELD(t.get(), d.get(), &n, v.get());
      });
}

void BM_InsertField(benchmark::State& state) {
  const std::size_t at = middle_at();
  run_field_edit(
      state, long_text_with(at, at, "middle,"),
      [](const HostString& t, const HostString& d, const HostString& v) {
        int16_t n = kMiddleField;
        return DS_INSERTFIELD(t.get(), d.get(), &n, v.get());
      });
}

void BM_RemoveField(benchmark::State& state) {
  const std::size_t at = middle_at();
  run_field_edit(
      state, long_text_with(at, at + 7, ""),
      [](const HostString& t, const HostString& d, const HostString&) {
        const int16_t n = kMiddleField;
        return DS_REMOVEFIELD(t.get(), d.get(), &n);
      });
}

// DS_REPLACEDLMS of every comma (8,999 of them) by `delimiter`: one byte
// for one byte goes through the text in one pass, any other pair field by
// field (a longer delimiter would pass a host string's 65,535 bytes).
void BM_ReplaceDelimiters(benchmark::State& state, const char* delimiter) {
  const std::string text = long_text();
  std::string expected;
  for (const char c : text) {
    if (c == ',') {
      expected += delimiter;
    } else {
      expected += c;
    }
  }
  const HostString replacement(delimiter);
  run_field_edit(state, expected,
                 [&replacement](const HostString& t, const HostString& d,
                                const HostString&) {
                   return DS_REPLACEDLMS(t.get(), d.get(), replacement.get());
                 });
}

// `count` distinct words of eight lower-case letters in random order.
std::vector<std::string> random_words(int count) {
  std::mt19937 rng(kSeed);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::vector<std::string> words;
  while (static_cast<int>(words.size()) < count) {
    std::string w(8, ' ');
    for (char& c : w) c = static_cast<char>(letter(rng));
    words.push_back(w);  // 26^8 words: a repeat would fail the check below
  }
  return words;
}

// Builds a sorted list from nothing by DS_INSERTFIELD with field number -1,
// one word at a time. Returns the final text, empty after a failure.
std::string insert_sorted(benchmark::State& state,
                          const std::vector<std::string>& words,
                          const HostString& comma, HostString& value) {
  HSTR text = HostStrNew(nullptr, 0);
  for (const std::string& w : words) {
    int16_t number = -1;
    if (!value.set(w)) break;
    const HSTR next = DS_INSERTFIELD(text, comma.get(), &number, value.get());
    HostStrFree(text);
    text = next;
    if (next == 0 || number < 1) break;
  }
  std::string result = text_of(text);
  HostStrFree(text);
  if (result.size() != words.size() * 9 - 1) {
    fail(state, "sorted insertion lost or refused a word");
    return {};
  }
  return result;
}

void BM_InsertSorted(benchmark::State& state) {
  const std::vector<std::string> words =
      random_words(static_cast<int>(state.range(0)));
  const HostString comma(",");
  HostString value;
  std::string last;
  for (auto _ : state) {
    last = insert_sorted(state, words, comma, value);
    if (last.empty()) return;
  }
  std::vector<std::string> fields;
  for (std::size_t at = 0; at < last.size(); at += 9) {
    fields.push_back(last.substr(at, 8));
  }
  if (!std::is_sorted(fields.begin(), fields.end())) {
    return fail(state, "the list is not sorted");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// ---- Packed records ---------------------------------------------------------

// A record of a 16-bit and a 32-bit integer, a double, a fixed string of
// 10 and two variable strings.
constexpr char kRecordLayout[] = "%&#$*10$$";
constexpr uint32_t kFixedAt = 14;
constexpr uint32_t kFirstStringAt = 24;
constexpr uint32_t kSecondStringAt = 28;
constexpr uint32_t kRecordBytes = 32;

void fill_record(RecordVar& record, const HostString& name,
                 const HostString& city) {
  auto* bytes = static_cast<uint8_t*>(record.data());
  bytes[0] = 0x34;  // % 0x1234
  bytes[1] = 0x12;
  record.set_u32(2, 1000000);    // &
  const double amount = 1234.5;  // #
  std::memcpy(bytes + 6, &amount, sizeof amount);
  std::memcpy(bytes + kFixedAt, "ACCOUNT-07", 10);
  record.set_u32(kFirstStringAt, name.get());
  record.set_u32(kSecondStringAt, city.get());
}

void BM_StoreAll(benchmark::State& state) {
  const HostString layout(kRecordLayout), packed;
  const HostString name("Margaret Example"), city("Springfield");
  RecordVar record(kRecordBytes);
  fill_record(record, name, city);
  for (auto _ : state) {
    const int16_t rc = SS_STOREALL(record.data(), layout.get(), packed.get());
    if (!expect_code(state, rc, SS_OK, "SS_STOREALL")) return;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * HostStrLen(packed.get()));
}

void BM_FetchAll(benchmark::State& state) {
  const HostString layout(kRecordLayout), packed;
  const HostString name("Margaret Example"), city("Springfield");
  RecordVar source(kRecordBytes), target(kRecordBytes);
  fill_record(source, name, city);
  if (!expect_code(state,
                   SS_STOREALL(source.data(), layout.get(), packed.get()),
                   SS_OK, "SS_STOREALL")) {
    return;
  }
  for (auto _ : state) {
    const int16_t rc = SS_FETCHALL(packed.get(), layout.get(), target.data());
    if (!expect_code(state, rc, SS_OK, "SS_FETCHALL")) break;
  }
  const bool same =
      text_of(target.u32_at(kSecondStringAt)) == "Springfield" &&
      std::memcmp(target.data(), source.data(), kFirstStringAt) == 0;
  target.free_string_at(kFirstStringAt);
  target.free_string_at(kSecondStringAt);
  if (!same) return fail(state, "record unpacked wrongly");
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * HostStrLen(packed.get()));
}

// ---- Text utilities ---------------------------------------------------------

// About 64 KiB of words between runs of one to three spaces, with spaces at
// both ends.
std::string spaced_text() {
  std::mt19937 rng(kSeed);
  std::uniform_int_distribution<int> letter('a', 'z'), run(1, 3), len(1, 9);
  std::string text(3, ' ');
  while (text.size() < 65000) {
    for (int n = len(rng); n > 0; --n) text += static_cast<char>(letter(rng));
    text.append(static_cast<std::size_t>(run(rng)), ' ');
  }
  text.resize(65000);
  text.append(3, ' ');
  return text;
}

void BM_Trim(benchmark::State& state) {
  const std::string text = spaced_text();
  const HostString source(text);
  for (auto _ : state) {
    const Result trimmed(US_TRIM(source.get()));
    const uint16_t length = HostStrLen(trimmed.get());
    if (length == 0 || length >= text.size()) return fail(state, "not trimmed");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(text.size()));
}

void BM_Translate(benchmark::State& state) {
  const std::string text = spaced_text();
  const HostString source(text), from("abcdefghijklmnopqrstuvwxyz"),
      to("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  for (auto _ : state) {
    const Result upper(US_TRANSLATE(source.get(), from.get(), to.get()));
    if (HostStrLen(upper.get()) != text.size()) return fail(state, "length");
  }
  const Result upper(US_TRANSLATE(source.get(), from.get(), to.get()));
  const std::string out = text_of(upper.get());
  if (out.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) {
    return fail(state, "a lower-case letter was left");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(text.size()));
}

void BM_Reverse(benchmark::State& state) {
  const std::string text = spaced_text();
  const HostString source(text);
  const std::string expected(text.rbegin(), text.rend());
  if (text_of(Result(US_REVERSE(source.get())).get()) != expected) {
    return fail(state, "not reversed");
  }
  for (auto _ : state) {
    const Result reversed(US_REVERSE(source.get()));
    if (HostStrLen(reversed.get()) != text.size()) return fail(state, "length");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(text.size()));
}

// memchr over `make_text()` for a byte it does not hold: one pass over every
// byte, the bound for a scan of the same text.
void BM_Memchr(benchmark::State& state, std::string (*make_text)()) {
  const std::string text = make_text();
  for (auto _ : state) {
    const void* found = std::memchr(text.data(), '|', text.size());
    benchmark::DoNotOptimize(found);
    if (found != nullptr) return fail(state, "found a byte not in the text");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(text.size()));
}

// memcpy of `make_text()` into a buffer of its length: the one copy a result
// as long as its text cannot avoid.
void BM_Memcpy(benchmark::State& state, std::string (*make_text)()) {
  const std::string text = make_text();
  std::string copy(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  if (copy != text) return fail(state, "copy differs");
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(text.size()));
}

BENCHMARK_CAPTURE(BM_GetField, before_last, kLongFields - 1);
BENCHMARK_CAPTURE(BM_GetField, last, kLongFields);
BENCHMARK(BM_CountFields);
BENCHMARK_CAPTURE(BM_FindField, ordered, 0);
BENCHMARK_CAPTURE(BM_FindField, whole, 1);
BENCHMARK_CAPTURE(BM_FindField, whole_nocase, 5);
BENCHMARK_CAPTURE(BM_FindField, contains, 3);
BENCHMARK(BM_PutField)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertField)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveField)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReplaceDelimiters, by_one_byte, ";")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReplaceDelimiters, by_nothing, "")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertSorted)
    ->ArgNames({"words"})
    ->Arg(250)
    ->Arg(1000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreAll);
BENCHMARK(BM_FetchAll);
BENCHMARK(BM_Trim)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Translate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Reverse)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Memchr, fields_text, long_text);
BENCHMARK_CAPTURE(BM_Memchr, spaced_text, spaced_text);
BENCHMARK_CAPTURE(BM_Memcpy, fields_text, long_text);
BENCHMARK_CAPTURE(BM_Memcpy, spaced_text, spaced_text);

}  // namespace
}  // namespace ordx_bench

int main(int argc, char** argv) {
  return ordx_bench::run_benchmarks(argc, argv);
}
