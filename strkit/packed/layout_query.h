// strkit/packed/layout_query.h - the one scanning routine behind the six
// layout queries: totals of a layout, and the element that a piece or item
// number falls in.
#ifndef ORDX_STRKIT_PACKED_LAYOUT_QUERY_H
#define ORDX_STRKIT_PACKED_LAYOUT_QUERY_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace strkit::packed {

// What a query asks.
enum class Question : uint8_t {
  kItemCount,     // items of the layout
  kPieceCount,    // pieces of the layout
  kRecordLength,  // bytes of the host record variable it describes
  kItemType,      // type text of item `number`
  kPieceItemNo,   // number of the first item of piece `number`
  kPieceSize,     // items of piece `number`
};

// Longest type text: "$*65535".
inline constexpr std::size_t kMaxTypeText = 8;

// A query's answer: `number` for the numeric questions, the type text for
// kItemType (empty when there is none).
struct QueryAnswer {
  uint64_t number = 0;
  char typeText[kMaxTypeText] = {};
  std::size_t typeLength = 0;
};

// Scans `layout` until the question's stop rule holds and answers it.
// Totals are computed wide. Counts answer at the layout's end or first stop.
// An item or piece question stops at the first scan step after which
// `number` (signed; a negative one never stops, 0 stops at once) is at most
// the items or pieces scanned, and is answered from the last element then;
// when it never stops, or no element has been scanned, the answer is 0 or
// the empty type text.
QueryAnswer layout_query(std::span<const char> layout, Question question,
                         int32_t number);

}  // namespace strkit::packed

#endif  // ORDX_STRKIT_PACKED_LAYOUT_QUERY_H
