// fuzz/operations.cc - a fuzzed sequence of puts, deletes, gets, note
// writes and reads, flushes, closes and reopens on a fresh dataset, each
// result compared with an in-memory model, and the structural checker run
// at every close. Any divergence aborts, so that the fuzzer reports it.
//
// Input: a byte choosing the key length (1 to 16, its low four bits) and
// the page size (its high four bits, page_size_choice.h), then operations,
// each an operation byte and its arguments (keys and texts: a length byte and
// that many bytes, each mapped onto a small alphabet so that keys collide). The
// layout is kLayout: a `$` secondary key of up to 12 bytes (field 1), a 16-bit
// number and a fixed string of 6 bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/page_size_choice.h"
#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "recmgr/check/check_dataset.h"

namespace {

using ordx_fuzz::Block;
using ordx_fuzz::HostText;
using ordx_fuzz::Input;

constexpr const char* kLayout = "X12$,%,$*6";
constexpr uint32_t kNameAt = 0;
constexpr uint32_t kNumberAt = 4;
constexpr uint32_t kFixedAt = 6;
constexpr uint32_t kRecordSize = 12;
constexpr std::size_t kSecondaryMax = 12;
constexpr std::size_t kMaxOperations = 300;

#define EXPECT_CODE(got, want, what)                                      \
  FUZZ_CHECK((got) == (want), std::string(what) + ": code " +             \
                                  std::to_string(got) + ", model says " + \
                                  std::to_string(want))

struct Record {
  std::string name;  // the `$` field
  int16_t number = 0;
  std::string fixed;  // the `$*6` field without trailing blanks
  bool operator==(const Record&) const = default;
};

// Blanks normalised: leading and trailing dropped, inner runs one blank.
std::string normalise(const std::string& text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// The order keys compare in: A-Z taken as a-z.
std::string fold(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string right_trim(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A text of the fuzzer's over `alphabet`.
std::string text_over(Input& in, const char* alphabet, std::size_t max) {
  const std::size_t n = in.u8() % (max + 1);
  const std::size_t k = std::strlen(alphabet);
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += alphabet[in.u8() % k];
  return out;
}

class RecordVar : public Block {
 public:
  RecordVar() : Block(kRecordSize, {kNameAt}) {}
  void set(const Record& r) {
    uint32_t old = 0;
    std::memcpy(&old, data() + kNameAt, 4);
    HostStrFree(old);
    const HSTR h =
        HostStrNew(r.name.data(), static_cast<uint16_t>(r.name.size()));
    FUZZ_CHECK(h != 0, "host string");
    std::memcpy(data() + kNameAt, &h, 4);
    std::memcpy(data() + kNumberAt, &r.number, 2);
    std::memset(data() + kFixedAt, ' ', 6);
    std::memcpy(data() + kFixedAt, r.fixed.data(), r.fixed.size());
  }
  Record get() {
    Record r;
    uint32_t h = 0;
    std::memcpy(&h, data() + kNameAt, 4);
    r.name = ordx_fuzz::text_of(h);
    std::memcpy(&r.number, data() + kNumberAt, 2);
    r.fixed = right_trim(
        std::string(reinterpret_cast<const char*>(data() + kFixedAt), 6));
    return r;
  }
};

struct Stored {
  std::string key;  // as put, blanks normalised
  Record record;
};

class Run {
 public:
  Run(int16_t key_length, const ordx_fuzz::PageSizeChoice& page_size)
      : key_length_(key_length), base_(ordx_fuzz::scratch_dir() + "/ops") {
    const HostText path(base_);
    const HostText layout(kLayout);
    EXPECT_CODE(ordx_fuzz::create_dataset(path.get(), key_length_, layout.get(),
                                          page_size),
                0, "create at page size " + std::to_string(page_size.pageSize));
    open();
  }
  ~Run() {
    if (open_) close();
    const HostText path(base_);
    EXPECT_CODE(ODXKILL(path.get()), 0, "kill");
  }

  void step(Input& in) {
    switch (in.u8() % 10) {
      case 0:
      case 1:
        put(in);
        break;
      case 2:
        remove(in);
        break;
      case 3:
        get_equal(in);
        break;
      case 4:
        walk(0);
        break;
      case 5:
        walk(1);
        break;
      case 6:
        write_note(in);
        break;
      case 7:
        read_note(in);
        break;
      case 8:
        EXPECT_CODE(ODXFLUSH(&ds_), 0, "flush");
        break;
      default:
        close();
        open();
        break;
    }
  }

 private:
  void open() {
    const HostText path(base_);
    EXPECT_CODE(ODXOPEN(path.get(), &ds_), 0, "open");
    open_ = true;
  }
  void close() {
    EXPECT_CODE(ODXCLOSE(&ds_), 0, "close");
    open_ = false;
    std::string found;
    for (const auto& p : recmgr::check::check_dataset(
             recmgr::check::dataset_files(base_ + ".OXD"))) {
      found += std::string(recmgr::check::problem_kind_name(p.kind)) + ": " +
               p.message + "\n";
    }
    FUZZ_CHECK(found.empty(), "the checker after a close:\n" + found);
  }

  // The code a key's checks give, 0 when it is usable.
  int key_code(const std::string& key) const {
    const std::string n = normalise(key);
    if (n.empty() || n.size() > static_cast<std::size_t>(key_length_)) {
      return ORD_INVALID_KEY;
    }
    return 0;
  }

  void put(Input& in) {
    const std::string key = text_over(in, "aAbB c", key_length_ + 2);
    Record r;
    r.name = text_over(in, "xXy z", kSecondaryMax + 2);
    r.number = static_cast<int16_t>(in.u16());
    r.fixed = right_trim(text_over(in, "pq r", 6));
    const auto mode = static_cast<int16_t>(in.u8() % 3);
    int want = key_code(key);
    const std::string k = fold(normalise(key));
    const bool stored = model_.count(k) != 0;
    if (want == 0 && mode == ORD_PUT_ADD && stored) want = ORD_UPDATE_VIOLATION;
    if (want == 0 && mode == ORD_PUT_REPLACE && !stored) {
      want = ORD_UPDATE_VIOLATION;
    }
    // The record's secondary values are taken once the mode allows the
    // put; a value's length is checked as given, before its blanks are
    // normalised (a primary key's after).
    if (want == 0 && r.name.size() > kSecondaryMax) {
      want = ORD_INVALID_SECONDARY_KEY;
    }
    RecordVar var;
    var.set(r);
    const HostText h(key);
    const int rc = ODXPUT(&ds_, h.get(), var.data(), &mode);
    EXPECT_CODE(rc, want, "put '" + key + "' mode " + std::to_string(mode));
    FUZZ_CHECK(var.get() == r, "put changed its record variable");
    if (rc == 0) {
      Stored& s = model_[k];
      if (!stored) s.key = normalise(key);
      s.record = r;
    }
  }

  void remove(Input& in) {
    const std::string key = text_over(in, "aAbB c", key_length_ + 2);
    int want = key_code(key);
    const std::string k = fold(normalise(key));
    if (want == 0 && model_.count(k) == 0) want = ORD_NOT_FOUND;
    const HostText h(key);
    EXPECT_CODE(ODXDELETE(&ds_, h.get()), want, "delete '" + key + "'");
    if (want == 0) model_.erase(k);
  }

  void get_equal(Input& in) {
    const std::string key = text_over(in, "aAbB c", key_length_ + 2);
    int want = key_code(key);
    const std::string k = fold(normalise(key));
    if (want == 0 && model_.count(k) == 0) want = ORD_NOT_FOUND;
    RecordVar var;
    const HostText h(key);
    const HostText found("?");
    const HostText primary("?");
    const int16_t key_number = 0;
    const int16_t flags = ORD_GET_EQUAL | ORD_WITH_RECORD;
    const int rc = ODXGET(&ds_, &key_number, &flags, h.get(), found.get(),
                          primary.get(), var.data());
    EXPECT_CODE(rc, want, "get '" + key + "'");
    if (rc != 0) return;
    const Stored& s = model_.at(k);
    FUZZ_CHECK(fold(primary.text()) == k,
               "get '" + key + "' gave primary '" + primary.text() + "'");
    FUZZ_CHECK(var.get() == s.record, "get '" + key + "': record differs");
  }

  // Every key of `key_number` forwards with its records, then backwards:
  // the model's keys in its order (for the secondary key: its non-empty
  // values, ascending, each with its record's primary key).
  void walk(int16_t key_number) {
    std::vector<std::pair<std::string, std::string>> want;  // value, primary
    for (const auto& [k, s] : model_) {
      if (key_number == 0) {
        want.emplace_back(k, k);
      } else if (const std::string v = normalise(s.record.name); !v.empty()) {
        want.emplace_back(fold(v), k);
      }
    }
    std::stable_sort(
        want.begin(), want.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const int direction : {ORD_GET_NEXT, ORD_GET_PREVIOUS}) {
      if (direction == ORD_GET_NEXT) {
        EXPECT_CODE(ODXBOF(&ds_, &key_number), 0, "bof");
      } else {
        EXPECT_CODE(ODXEOF(&ds_, &key_number), 0, "eof");
        std::reverse(want.begin(), want.end());
      }
      std::vector<std::pair<std::string, std::string>> got;
      for (std::size_t i = 0; i <= want.size(); ++i) {
        RecordVar var;
        const HostText empty("");
        const HostText found("?");
        const HostText primary("?");
        const auto flags = static_cast<int16_t>(direction | ORD_WITH_RECORD);
        const int rc = ODXGET(&ds_, &key_number, &flags, empty.get(),
                              found.get(), primary.get(), var.data());
        if (rc == ORD_NOT_FOUND) break;
        EXPECT_CODE(rc, 0, "walk of key " + std::to_string(key_number));
        const std::string p = fold(primary.text());
        got.emplace_back(fold(found.text()), p);
        const auto it = model_.find(p);
        FUZZ_CHECK(it != model_.end(), "walk met primary '" + p + "'");
        FUZZ_CHECK(var.get() == it->second.record,
                   "walk: the record of '" + p + "' differs");
      }
      FUZZ_CHECK(got.size() == want.size(),
                 "walk of key " + std::to_string(key_number) + " met " +
                     std::to_string(got.size()) + " keys, model has " +
                     std::to_string(want.size()));
      for (std::size_t i = 0; i < got.size(); ++i) {
        FUZZ_CHECK(got[i].first == want[i].first,
                   "walk: key '" + got[i].first + "' where the model has '" +
                       want[i].first + "'");
        if (key_number == 0) continue;
        // Equal secondary values may come in any order of their records.
        FUZZ_CHECK(fold(normalise(model_.at(got[i].second).record.name)) ==
                       got[i].first,
                   "walk: value '" + got[i].first + "' is not that of '" +
                       got[i].second + "'");
      }
    }
  }

  void write_note(Input& in) {
    const std::string name = text_over(in, "nN m", 6);
    const std::string value = text_over(in, "vw", 80);
    const std::string k = fold(normalise(name));
    const HostText n(name);
    const HostText v(value);
    const int rc = ODXWRITENOTE(&ds_, n.get(), v.get());
    int want = 0;
    if (k.empty()) {
      want = ORD_BAD_PARAMETER_VALUE;
    } else if (value.empty() && notes_.count(k) == 0) {
      want = ORD_NOT_FOUND;
    }
    if (want == 0 && rc == ORD_NO_ROOM && !value.empty()) return;
    EXPECT_CODE(rc, want, "write note '" + name + "'");
    if (rc != 0) return;
    if (value.empty()) {
      notes_.erase(k);
    } else {
      notes_[k] = value;
    }
  }

  void read_note(Input& in) {
    const std::string name = text_over(in, "nN m", 6);
    const std::string k = fold(normalise(name));
    const HostText n(name);
    const HostText v("?");
    const int rc = ODXREADNOTE(&ds_, n.get(), v.get());
    if (k.empty()) {
      // The list of names.
      EXPECT_CODE(rc, notes_.empty() ? ORD_NOT_FOUND : 0, "list notes");
      if (rc == 0) {
        std::size_t count = 1;
        for (char c : v.text()) count += c == ',' ? 1 : 0;
        FUZZ_CHECK(count == notes_.size(),
                   "note list '" + v.text() + "' has " + std::to_string(count) +
                       " names, model " + std::to_string(notes_.size()));
      }
      return;
    }
    const auto it = notes_.find(k);
    EXPECT_CODE(rc, it == notes_.end() ? ORD_NOT_FOUND : 0,
                "read note '" + name + "'");
    if (rc == 0) {
      FUZZ_CHECK(v.text() == it->second, "note '" + name + "' reads '" +
                                             v.text() + "', model '" +
                                             it->second + "'");
    }
  }

  int16_t key_length_;
  std::string base_;
  int16_t ds_ = 0;
  bool open_ = false;
  std::map<std::string, Stored> model_;       // folded key -> record
  std::map<std::string, std::string> notes_;  // folded name -> value
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const ordx_fuzz::Live live;
  Input in(data, size);
  {
    const uint8_t shape = in.u8();
    Run run(static_cast<int16_t>(1 + shape % 16),
            ordx_fuzz::page_size_choice(shape >> 4));
    for (std::size_t i = 0; i < kMaxOperations && !in.empty(); ++i) {
      run.step(in);
    }
  }
  ordx_fuzz::empty_scratch_dir();
  live.expect_same(__FILE__, __LINE__);
  return 0;
}
