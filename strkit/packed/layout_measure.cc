// strkit/packed/layout_measure.cc - whole-layout totals and item lookup.
#include "strkit/packed/layout_measure.h"

#include "strkit/packed/item_format.h"

namespace strkit::packed {

// Sums items and empty-form bytes element by element until the end or first stop; a string item's
// empty form is only its length word holding 0. For R2A3& then $, items become 6 + 1 = 7 and the
// bytes 6 × 4 plus one length word.
LayoutMeasure measure_layout(std::span<const char> layout) {
  LayoutMeasure measure;
  LayoutScanner scanner(layout);
  for (;;) {
    const ScanStep step = scanner.next();
    if (step == ScanStep::kEnd) return measure;
    if (step == ScanStep::kStop) {
      measure.stopped = true;
      return measure;
    }
    if (step != ScanStep::kElement) continue;
    const Element& element = scanner.element();
    const uint64_t width =
        is_numeric(element.type)
            ? static_cast<uint64_t>(numeric_width(element.type))
            : uint64_t{kLengthWordBytes};
    measure.items += element.item_count();
    measure.emptyFormBytes += element.item_count() * width;
  }
}

bool find_item_element(std::span<const char> layout, uint64_t item,
                       Element& element) {
  // Item numbers count from 1, so item 0 finds no element.
  if (item < 1) return false;
  uint64_t before = 0;
  LayoutScanner scanner(layout);
  for (;;) {
    const ScanStep step = scanner.next();
    if (step == ScanStep::kEnd || step == ScanStep::kStop) return false;
    if (step != ScanStep::kElement) continue;
    // before is the running item total; with R2% then A3!, item 3 misses the first element (total
    // 2) and lands in the second (total 5).
    before += scanner.element().item_count();
    if (item <= before) {
      element = scanner.element();
      return true;
    }
  }
}

}  // namespace strkit::packed
