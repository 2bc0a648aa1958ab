// strkit/packed/item_format.cc - the packed item string checker.
#include "strkit/packed/item_format.h"

#include "strkit/packed/layout_scan.h"

namespace strkit::packed {
namespace {

// Passes over the items of one element; false when the bytes end inside
// them or a length word passes the end (`why` says which).
bool skip_element(const Element& element, std::span<const uint8_t> packed,
                  std::size_t& p, int& why) {
  if (is_numeric(element.type)) {
    const uint64_t bytes = element.item_count() * numeric_width(element.type);
    if (bytes > packed.size() - p) {
      why = kPackedTooShort;
      return false;
    }
    p += bytes;
    return true;
  }
  for (uint64_t i = 0; i < element.item_count(); ++i) {
    if (packed.size() - p < kLengthWordBytes) {
      why = kPackedTooShort;
      return false;
    }
    const uint16_t length = load_u16(packed.subspan(p).first<2>(), 0);
    p += kLengthWordBytes;
    if (length > packed.size() - p) {
      why = kPackedBadLength;
      return false;
    }
    p += length;
  }
  return true;
}

}  // namespace

int check_packed_items(std::span<const char> layout,
                       std::span<const uint8_t> packed) {
  if (packed.size() > kMaxPackedBytes) return kPackedTooLong;
  LayoutScanner scanner(layout);
  std::size_t p = 0;
  for (;;) {
    const ScanStep step = scanner.next();
    if (step == ScanStep::kStop) return kPackedLayoutStops;
    if (step == ScanStep::kEnd) break;
    if (step != ScanStep::kElement) continue;
    int why = kPackedOk;
    if (!skip_element(scanner.element(), packed, p, why)) return why;
  }
  return p == packed.size() ? kPackedOk : kPackedTrailing;
}

}  // namespace strkit::packed
