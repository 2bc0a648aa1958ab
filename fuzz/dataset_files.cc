// fuzz/dataset_files.cc - a dataset's files as the fuzzer makes them: the
// open with its checks and the replay of a log, every read path, the close
// and the structural checker. Nothing may crash, hang or leave a block, a
// string or a file open.
//
// Input: one flag byte (bit 0: write a log), four 16-bit little-endian
// lengths (data, first-key, map, log), then the files' bytes in that
// order, each part cut short where the input ends. A part of length 0 is an
// empty file; the first-key file is left out with bit 1 of the flag byte,
// the map file with bit 2.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/record_support.h"
#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "recmgr/check/check_dataset.h"

namespace {

using ordx_fuzz::Block;
using ordx_fuzz::HostText;
using ordx_fuzz::Input;

// Steps taken by one walk at most: a damaged dataset may loop.
constexpr int kMaxSteps = 50;
// Key numbers tried beyond the primary key.
constexpr int kMaxKeyNumber = 4;

void run_checker(const std::string& base) {
  const auto problems =
      recmgr::check::check_dataset(recmgr::check::dataset_files(base + ".OXD"));
  for (const auto& p : problems) {
    (void)recmgr::check::problem_kind_name(p.kind);
  }
}

int get(int16_t ds, int16_t key_number, int flags, const std::string& key,
        std::string* found, Block* record) {
  const HostText k(key);
  const HostText f("?");
  const HostText primary("?");
  const auto fl = static_cast<int16_t>(flags);
  const int rc = ODXGET(&ds, &key_number, &fl, k.get(), f.get(), primary.get(),
                        record == nullptr ? nullptr : record->data());
  if (found != nullptr) *found = f.text();
  return rc;
}

// Walks key `key_number` from one end to the other and back, then looks up
// a few of the keys it met in every mode and condition.
void read_key(int16_t ds, int16_t key_number, Block* record) {
  std::vector<std::string> keys;
  const int part = record != nullptr ? ORD_WITH_RECORD : ORD_KEY_ONLY;
  if (ODXBOF(&ds, &key_number) == 0) {
    for (int i = 0; i < kMaxSteps; ++i) {
      std::string found;
      if (get(ds, key_number, ORD_GET_NEXT | part, "", &found, record) != 0) {
        break;
      }
      if (keys.size() < 3) keys.push_back(found);
    }
  }
  if (ODXEOF(&ds, &key_number) == 0) {
    for (int i = 0; i < kMaxSteps; ++i) {
      if (get(ds, key_number, ORD_GET_PREVIOUS | ORD_KEY_ONLY, "", nullptr,
              nullptr) != 0) {
        break;
      }
    }
  }
  keys.push_back("");
  keys.push_back("zz");
  static constexpr int kModes[] = {0, ORD_GET_EQUAL, ORD_GET_NEXT,
                                   ORD_GET_PREVIOUS, ORD_GET_CURRENT};
  static constexpr int kConditions[] = {0,
                                        ORD_IF_ANY,
                                        ORD_IF_EQUAL,
                                        ORD_IF_PREFIX,
                                        ORD_IF_NOT_EQUAL,
                                        ORD_IF_LESS,
                                        ORD_IF_GREATER,
                                        ORD_IF_LESS_EQUAL,
                                        ORD_IF_GREATER_EQUAL};
  for (const std::string& key : keys) {
    for (int mode : kModes) {
      for (int condition : kConditions) {
        if (mode <= ORD_GET_EQUAL && condition > ORD_IF_ANY) continue;
        // Every condition on the primary key, the plain step on the others.
        if (key_number > 0 && condition > ORD_IF_ANY) continue;
        (void)get(ds, key_number, mode | condition | part, key, nullptr,
                  record);
        (void)get(ds, key_number, mode | condition | ORD_KEY_ONLY, key, nullptr,
                  nullptr);
      }
    }
  }
}

void read_everything(int16_t ds) {
  // The information record; the layout text tells the record variable.
  std::string layout;
  {
    Block info(ORD_INFO_SIZE, {ORD_INFO_LAYOUT});
    (void)ODXINFO(&ds, info.data());
    uint32_t h = 0;
    std::memcpy(&h, info.data() + ORD_INFO_LAYOUT, 4);
    layout = ordx_fuzz::text_of(h);
  }
  const ordx_fuzz::RecordShape shape = ordx_fuzz::shape_of(layout);
  for (int16_t key_number = 0; key_number <= kMaxKeyNumber; ++key_number) {
    if (shape.usable && shape.size <= 65536) {
      Block record(shape.size, shape.string_fields);
      read_key(ds, key_number, &record);
    } else {
      read_key(ds, key_number, nullptr);
    }
  }
  // The notes: the list of names, then each of the first few.
  const HostText all("");
  const HostText names("");
  if (ODXREADNOTE(&ds, all.get(), names.get()) == 0) {
    std::string list = names.text();
    for (int i = 0; i < 16 && !list.empty(); ++i) {
      const std::size_t comma = list.find(',');
      const HostText name(list.substr(0, comma));
      const HostText value("");
      (void)ODXREADNOTE(&ds, name.get(), value.get());
      list = comma == std::string::npos ? "" : list.substr(comma + 1);
    }
  }
  int16_t word = 0;
  (void)ODXEXTENDEDERROR(&ds, &word);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const ordx_fuzz::Live live;
  Input in(data, size);
  const uint8_t flags = in.u8();
  const uint16_t lengths[4] = {in.u16(), in.u16(), in.u16(), in.u16()};
  const std::string base = ordx_fuzz::scratch_dir() + "/ds";
  const char* extensions[4] = {".OXD", ".OXF", ".OXM", ".OXJ"};
  for (int i = 0; i < 4; ++i) {
    const std::string part = in.bytes(lengths[i]);
    if (i == 1 && (flags & 2) != 0) continue;
    if (i == 2 && (flags & 4) != 0) continue;
    if (i == 3 && (flags & 1) == 0) continue;
    ordx_fuzz::write_file(base + extensions[i],
                          reinterpret_cast<const uint8_t*>(part.data()),
                          part.size());
  }
  run_checker(base);
  {
    const HostText path(base);
    int16_t ds = 0;
    if (ODXOPEN(path.get(), &ds) == 0) {
      read_everything(ds);
      (void)ODXCLOSE(&ds);
      run_checker(base);
    } else {
      int16_t word = 0;
      const int16_t none = 0;
      (void)ODXEXTENDEDERROR(&none, &word);
    }
  }
  ordx_fuzz::empty_scratch_dir();
  live.expect_same(__FILE__, __LINE__);
  return 0;
}
