// strkit/packed/layout_measure.h - what a whole layout string describes,
// from the layout alone: its items, the size of its empty packed form, and
// the element that holds a given item.
#ifndef ORDX_STRKIT_PACKED_LAYOUT_MEASURE_H
#define ORDX_STRKIT_PACKED_LAYOUT_MEASURE_H

#include <cstdint>
#include <span>

#include "strkit/packed/layout_scan.h"

namespace strkit::packed {

// Totals of the elements before the layout's end or its first stop,
// computed wide (16-bit counts multiply beyond 32 bits).
struct LayoutMeasure {
  uint64_t items = 0;           // repeat x array, summed
  uint64_t emptyFormBytes = 0;  // size of the empty packed form
  bool stopped = false;         // the scan met a stop
};

LayoutMeasure measure_layout(std::span<const char> layout);

// The element holding item number `item` (from 1) among the elements before
// the layout's end or first stop. False when the layout has no such item.
bool find_item_element(std::span<const char> layout, uint64_t item,
                       Element& element);

}  // namespace strkit::packed

#endif  // ORDX_STRKIT_PACKED_LAYOUT_MEASURE_H
