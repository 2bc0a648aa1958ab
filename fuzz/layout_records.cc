// fuzz/layout_records.cc - record layouts and records: a fuzzed layout
// through ODXCREATE or ODXCREATEEX (and, when it is taken, a put, a get and
// the checker on the dataset), and through ODXENCODE and ODXDECODE with a
// record variable of the fields it describes. A record encoded and decoded must
// encode to the same bytes again.
//
// Input: a flag byte (bit 0: make a dataset with the layout; bit 1: keep
// the layout's bytes as they are instead of mapping them onto the layout
// characters; the bits above: the dataset's page size, page_size_choice.h),
// a key length byte, the layout (a length byte and its bytes),
// then the record variable's fields: for a `$` field a byte (0: handle 0,
// 1: a handle that names no string, else a text of that many bytes), for
// any other field its bytes; what is left is decoded as an encoded record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/page_size_choice.h"
#include "fuzz/record_support.h"
#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "recmgr/check/check_dataset.h"

namespace {

using ordx_fuzz::Block;
using ordx_fuzz::HostText;
using ordx_fuzz::Input;

// Odd, so never a live string's handle.
constexpr uint32_t kDeadHandle = 0x00030001;

std::string layout_text(Input& in, bool raw) {
  static constexpr char kAlphabet[] = "%&!#@$$$**Xx0123456789, ";
  std::string layout = in.text();
  if (!raw) {
    for (char& c : layout) {
      c = kAlphabet[static_cast<uint8_t>(c) % (sizeof kAlphabet - 1)];
    }
  }
  return layout;
}

// Fills the record variable from the input; `$` fields get strings the
// variable then owns.
void fill(Block& record, const ordx_fuzz::RecordShape& shape, Input& in) {
  uint32_t at = 0;
  for (const auto& field : shape.fields) {
    if (field.kind == recmgr::layout::FieldKind::kVarString) {
      const uint8_t choice = in.u8();
      uint32_t h = 0;
      if (choice == 1) {
        h = kDeadHandle;
      } else if (choice > 1) {
        const std::string text = in.bytes(choice - 2);
        h = HostStrNew(text.data(), static_cast<uint16_t>(text.size()));
        FUZZ_CHECK(h != 0, "host string");
      }
      std::memcpy(record.data() + at, &h, 4);
    } else {
      const std::string bytes = in.bytes(field.width);
      std::memcpy(record.data() + at, bytes.data(), bytes.size());
    }
    at += field.width;
  }
}

// Gives the dead handles back as 0, so that the variable frees only what
// it owns.
void forget_dead_handles(Block& record) {
  for (uint32_t at : record.strings()) {
    uint32_t h = 0;
    std::memcpy(&h, record.data() + at, 4);
    if (h == kDeadHandle) std::memset(record.data() + at, 0, 4);
  }
}

void through_dataset(const std::string& layout, int16_t key_length,
                     const ordx_fuzz::PageSizeChoice& page_size,
                     Block& record) {
  const std::string base = ordx_fuzz::scratch_dir() + "/lay";
  const HostText path(base);
  const HostText l(layout);
  if (ordx_fuzz::create_dataset(path.get(), key_length, l.get(), page_size) !=
      0) {
    return;
  }
  int16_t ds = 0;
  FUZZ_CHECK(ODXOPEN(path.get(), &ds) == 0, "open of a new dataset");
  const HostText key("k");
  const int16_t mode = ORD_PUT_ANY;
  const int put = ODXPUT(&ds, key.get(), record.data(), &mode);
  {
    Block back(record.size(), record.strings());
    const HostText found("");
    const HostText primary("");
    const int16_t key_number = 0;
    const int16_t flags = ORD_GET_EQUAL | ORD_WITH_RECORD;
    const int got = ODXGET(&ds, &key_number, &flags, key.get(), found.get(),
                           primary.get(), back.data());
    FUZZ_CHECK(got == (put == 0 ? 0 : ORD_NOT_FOUND),
               "get after a put of " + std::to_string(put) + ": " +
                   std::to_string(got));
  }
  FUZZ_CHECK(ODXCLOSE(&ds) == 0, "close");
  const auto problems =
      recmgr::check::check_dataset(recmgr::check::dataset_files(base + ".OXD"));
  FUZZ_CHECK(problems.empty(),
             "layout '" + layout + "': " + problems.front().message);
  FUZZ_CHECK(ODXKILL(path.get()) == 0, "kill");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const ordx_fuzz::Live live;
  Input in(data, size);
  const uint8_t flags = in.u8();
  const auto key_length = static_cast<int16_t>(in.u8());
  const std::string layout = layout_text(in, (flags & 2) != 0);
  const ordx_fuzz::RecordShape shape = ordx_fuzz::shape_of(layout);
  if (shape.usable && shape.size <= 65536) {
    Block record(shape.size, shape.string_fields);
    fill(record, shape, in);
    const HostText l(layout);
    const HostText encoded("");
    const int rc = ODXENCODE(record.data(), l.get(), encoded.get());
    if (rc == 0) {
      // Decoded into a fresh variable, it encodes to the same bytes.
      Block copy(shape.size, shape.string_fields);
      const int back = ODXDECODE(encoded.get(), l.get(), copy.data());
      FUZZ_CHECK(back == 0, "decode of an encoding: " + std::to_string(back));
      const HostText again("");
      FUZZ_CHECK(ODXENCODE(copy.data(), l.get(), again.get()) == 0,
                 "encode of a decoded record");
      FUZZ_CHECK(again.text() == encoded.text(),
                 "layout '" + layout + "': the round trip changed the bytes");
    }
    if ((flags & 1) != 0) {
      through_dataset(layout, key_length,
                      ordx_fuzz::page_size_choice(flags >> 2), record);
    }
    // Whatever is left, decoded as a record over the filled variable.
    const HostText rest(in.rest());
    (void)ODXDECODE(rest.get(), l.get(), record.data());
    forget_dead_handles(record);
  } else {
    // A layout the encoder refuses: every call must say so, not crash.
    // The `$` fields before the refused part may be decoded all the same.
    std::vector<uint32_t> strings;
    for (uint32_t at : shape.string_fields) {
      if (at + 4 <= 64) strings.push_back(at);
    }
    Block record(64, strings);
    const HostText l(layout);
    const HostText out("");
    (void)ODXENCODE(record.data(), l.get(), out.get());
    const HostText rest(in.rest());
    (void)ODXDECODE(rest.get(), l.get(), record.data());
    forget_dead_handles(record);
  }
  ordx_fuzz::empty_scratch_dir();
  live.expect_same(__FILE__, __LINE__);
  return 0;
}
