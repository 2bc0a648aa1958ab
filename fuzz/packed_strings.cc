// fuzz/packed_strings.cc - packed item strings (SS_) with fuzzed layouts,
// packed bytes and values: the layout queries, single items fetched from
// fuzzed packed bytes, items stored into an empty packed string and
// fetched back (they must read as stored), and whole records packed and
// unpacked (the packing of the unpacked record must give the same bytes).
//
// Input: a flag byte (bit 0: keep the layout's bytes as they are instead of
// mapping them onto the layout language), the layout (a length byte and its
// bytes), the packed bytes (a 16-bit length and its bytes), then the values:
// for each item a byte (its text's length) and the text, or 8 bytes for a
// number.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "include/lexorn.h"
#include "include/ordxhost.h"
#include "strkit/packed/layout_scan.h"

namespace {

using ordx_fuzz::Block;
using ordx_fuzz::HostText;
using ordx_fuzz::Input;
using strkit::packed::ItemType;
using strkit::packed::LayoutScanner;
using strkit::packed::ScanStep;

// Items and record bytes the whole-record part works with at most.
constexpr int kMaxItems = 64;
constexpr uint32_t kMaxRecord = 4096;

std::string layout_text(Input& in, bool raw) {
  static constexpr char kAlphabet[] = "%&!#@$$$*RrAaXx0123456789, ";
  std::string layout = in.text();
  if (!raw) {
    for (char& c : layout) {
      c = kAlphabet[static_cast<uint8_t>(c) % (sizeof kAlphabet - 1)];
    }
  }
  return layout;
}

// A piece of a `$` element in a record variable: where its handle lies and
// how many strings it holds.
struct StringPiece {
  uint32_t at = 0;
  uint16_t items = 1;
};

// The record variable of a layout as SS_STOREALL reads it; false when it
// stops, is too big, or has no items.
bool record_of(const std::string& layout, uint32_t& size,
               std::vector<StringPiece>& pieces) {
  LayoutScanner scan(std::span<const char>(layout.data(), layout.size()));
  size = 0;
  uint64_t items = 0;
  for (;;) {
    const ScanStep step = scan.next();
    if (step == ScanStep::kEnd) break;
    if (step == ScanStep::kStop) return false;
    if (step != ScanStep::kElement) continue;
    const auto& e = scan.element();
    items += e.item_count();
    if (items > kMaxItems) return false;
    if (e.type == ItemType::kString) {
      for (uint16_t r = 0; r < e.repeat; ++r) {
        pieces.push_back({size, e.array});
        size += 4;
      }
    } else if (e.type == ItemType::kFixedString) {
      size += static_cast<uint32_t>(e.item_count() * e.fixedWidth);
    } else {
      size += static_cast<uint32_t>(e.item_count() *
                                    strkit::packed::numeric_width(e.type));
    }
    if (size > kMaxRecord) return false;
  }
  return items > 0;
}

void free_pieces(Block& record, const std::vector<StringPiece>& pieces) {
  for (const StringPiece& p : pieces) {
    uint32_t h = 0;
    std::memcpy(&h, record.data() + p.at, 4);
    for (uint16_t k = 0; k < p.items && h != 0; ++k) HostStrFree(h + 2u * k);
    std::memset(record.data() + p.at, 0, 4);
  }
}

void give_strings(Block& record, const std::vector<StringPiece>& pieces,
                  Input& in) {
  for (const StringPiece& p : pieces) {
    HSTR h = 0;
    if (p.items > 1) {
      h = HostStrNewArray(p.items);
      FUZZ_CHECK(h != 0, "string array");
      for (uint16_t k = 0; k < p.items; ++k) {
        const std::string t = in.text();
        FUZZ_CHECK(HostStrSet(h + 2u * k, t.data(),
                              static_cast<uint16_t>(t.size())) == 0,
                   "string set");
      }
    } else if (const std::string t = in.text(); !t.empty()) {
      h = HostStrNew(t.data(), static_cast<uint16_t>(t.size()));
      FUZZ_CHECK(h != 0, "host string");
    }
    std::memcpy(record.data() + p.at, &h, 4);
  }
}

std::string take(HSTR s) {
  std::string t = ordx_fuzz::text_of(s);
  HostStrFree(s);
  return t;
}

void queries(const HostText& layout, int16_t items, int16_t pieces) {
  (void)SS_LENTYPE(layout.get());
  for (int16_t p = -1; p <= pieces + 1 && p < 40; ++p) {
    (void)SS_PIECEITEMNO(layout.get(), &p);
    (void)SS_PIECESIZE(layout.get(), &p);
  }
  for (int16_t i = -1; i <= items + 1 && i < 40; ++i) {
    (void)take(SS_ITEMTYPE(layout.get(), &i));
  }
}

// Fetches every item of `packed` (the first kMaxItems); when `want` is
// given, each must read as it says.
void fetch_items(const HostText& layout, HSTR packed, int16_t items,
                 const std::vector<std::string>* want) {
  Block number(8);
  for (int16_t i = 1; i <= items && i <= kMaxItems; ++i) {
    const std::string type = take(SS_ITEMTYPE(layout.get(), &i));
    const HostText type_text(type);
    const HostText text("");
    std::memset(number.data(), 0, 8);
    const bool numeric = !type.empty() && type[0] != '$';
    const uintptr_t destination =
        numeric ? reinterpret_cast<uintptr_t>(number.data()) : text.get();
    const int rc =
        SS_FETCHITEM(packed, layout.get(), &i, type_text.get(), destination);
    const std::string got =
        numeric ? std::string(reinterpret_cast<char*>(number.data()), 8)
                : text.text();
    if (want != nullptr) {
      FUZZ_CHECK(rc == SS_OK, "fetch of item " + std::to_string(i) + " gave " +
                                  std::to_string(rc));
      FUZZ_CHECK(got == (*want)[static_cast<std::size_t>(i - 1)],
                 "item " + std::to_string(i) + " reads otherwise than stored");
    }
    if (!numeric) continue;
    // The same item from the packed bytes in place.
    const char* bytes = HostStrData(packed);
    if (bytes != nullptr && want != nullptr) {
      Block copy(HostStrLen(packed));
      std::memcpy(copy.data(), bytes, HostStrLen(packed));
      (void)SS_FETCHELEMENT(copy.data(), layout.get(), &i, type_text.get(),
                            destination);
    }
  }
}

// Stores a value into every item of an empty packed string, then fetches
// each back.
void store_items(const HostText& layout, int16_t items, Input& in) {
  if (items <= 0 || items > kMaxItems) return;
  const HostText packed("");
  std::vector<std::string> want;
  Block number(8);
  for (int16_t i = 1; i <= items; ++i) {
    const std::string type = take(SS_ITEMTYPE(layout.get(), &i));
    const HostText type_text(type);
    const bool numeric = !type.empty() && type[0] != '$';
    std::string value;
    int rc = 0;
    if (numeric) {
      const int width = type[0] == '%'                     ? 2
                        : type[0] == '!' || type[0] == '&' ? 4
                                                           : 8;
      value = in.bytes(static_cast<std::size_t>(width));
      value.resize(static_cast<std::size_t>(width), '\0');
      std::memset(number.data(), 0, 8);
      std::memcpy(number.data(), value.data(), value.size());
      value.resize(8, '\0');
      rc = SS_STOREITEM(packed.get(), layout.get(), &i, type_text.get(),
                        reinterpret_cast<uintptr_t>(number.data()));
    } else {
      value = in.text();
      const HostText v(value);
      rc = SS_STOREITEM(packed.get(), layout.get(), &i, type_text.get(),
                        v.get());
    }
    if (rc != SS_OK) return;  // e.g. past 65,535 bytes: nothing changed
    want.push_back(value);
  }
  fetch_items(layout, packed.get(), items, &want);
}

// Packs a record variable, unpacks it into a second one and packs that:
// the same bytes again. Then unpacks the fuzzed packed bytes.
void whole_records(const std::string& layout_bytes, const HostText& layout,
                   const HostText& fuzzed, Input& in) {
  uint32_t size = 0;
  std::vector<StringPiece> pieces;
  if (layout_bytes.empty() || layout_bytes.size() > 255 ||
      layout_bytes.find('\0') != std::string::npos ||
      !record_of(layout_bytes, size, pieces)) {
    return;
  }
  Block record(size);
  const std::string fill = in.bytes(size);
  std::memcpy(record.data(), fill.data(), fill.size());
  for (const StringPiece& p : pieces) std::memset(record.data() + p.at, 0, 4);
  give_strings(record, pieces, in);
  const HostText packed("");
  const int rc = SS_STOREALL(record.data(), layout.get(), packed.get());
  if (rc == SS_OK && HostStrLen(packed.get()) > 0) {
    Block copy(size);
    give_strings(copy, pieces, in);  // arrays need their handles
    const int back = SS_FETCHALL(packed.get(), layout.get(), copy.data());
    const HostText again("");
    if (back == SS_OK) {
      FUZZ_CHECK(SS_STOREALL(copy.data(), layout.get(), again.get()) == SS_OK,
                 "pack of an unpacked record");
      FUZZ_CHECK(again.text() == packed.text(),
                 "layout '" + layout_bytes +
                     "': the round trip changed the "
                     "packed bytes");
    }
    free_pieces(copy, pieces);
  }
  (void)SS_FETCHALL(fuzzed.get(), layout.get(), record.data());
  free_pieces(record, pieces);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const ordx_fuzz::Live live;
  {
    Input in(data, size);
    const uint8_t flags = in.u8();
    const std::string layout_bytes = layout_text(in, (flags & 1) != 0);
    const HostText layout(layout_bytes);
    const HostText fuzzed(in.long_text());
    const int16_t items = SS_ITEMCOUNT(layout.get());
    const int16_t pieces = SS_PIECECOUNT(layout.get());
    queries(layout, items, pieces);
    fetch_items(layout, fuzzed.get(), items, nullptr);
    store_items(layout, items, in);
    whole_records(layout_bytes, layout, fuzzed, in);
  }
  live.expect_same(__FILE__, __LINE__);
  return 0;
}
