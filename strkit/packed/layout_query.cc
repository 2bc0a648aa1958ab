// strkit/packed/layout_query.cc - layout_query: one scan with running
// totals, ended by the question's stop rule.
#include "strkit/packed/layout_query.h"

#include <charconv>
#include <cstring>

#include "strkit/packed/item_format.h"
#include "strkit/packed/layout_scan.h"

namespace strkit::packed {
namespace {

// Running totals of the scan and the last element met.
struct Totals {
  uint64_t items = 0;
  uint64_t pieces = 0;
  uint64_t recordBytes = 0;
  bool haveLast = false;
  Element last;
};

// Record bytes per item as the queries count them: a $ item counts a
// handle field of its own, whatever its array count.
uint64_t record_width(const Element& element) {
  if (is_numeric(element.type))
    return static_cast<uint64_t>(numeric_width(element.type));
  if (element.type == ItemType::kFixedString) return element.fixedWidth;
  return kHandleFieldBytes;
}

void add_element(const Element& element, Totals& totals) {
  totals.items += element.item_count();
  totals.pieces += element.repeat;
  totals.recordBytes += element.item_count() * record_width(element);
  totals.haveLast = true;
  totals.last = element;
}

void set_type_text(const Element& element, QueryAnswer& answer) {
  answer.typeText[0] = type_char(element.type);
  answer.typeLength = 1;
  if (element.type != ItemType::kFixedString) return;
  answer.typeText[1] = '*';
  char* const end = answer.typeText + kMaxTypeText;
  const auto result =
      std::to_chars(answer.typeText + 2, end, unsigned{element.fixedWidth});
  answer.typeLength = static_cast<std::size_t>(result.ptr - answer.typeText);
}

bool counts_question(Question question) {
  return question == Question::kItemCount ||
         question == Question::kPieceCount ||
         question == Question::kRecordLength;
}

// The stop rule of an item or piece question.
bool stop_rule_holds(Question question, int32_t number, const Totals& t) {
  if (number < 0) return false;
  const uint64_t limit = question == Question::kItemType ? t.items : t.pieces;
  return static_cast<uint64_t>(number) <= limit;
}

// The answer of an item or piece question from the last element.
QueryAnswer answer_from_last(Question question, int32_t number,
                             const Totals& t) {
  QueryAnswer answer;
  if (!t.haveLast) return answer;
  const Element& last = t.last;
  if (question == Question::kItemType) {
    set_type_text(last, answer);
  } else if (question == Question::kPieceSize) {
    answer.number = last.array;
  } else {
    const int64_t first_item =
        static_cast<int64_t>(t.items - last.item_count()) + 1;
    const int64_t first_piece =
        static_cast<int64_t>(t.pieces - last.repeat) + 1;
    // The stop rule held at this element, so number >= first_piece, except
    // for piece 0 at a first element (whose array count is 1): answer 0.
    answer.number =
        uint64_t(first_item + (number - first_piece) * int64_t{last.array});
  }
  return answer;
}

QueryAnswer count_answer(Question question, const Totals& t) {
  QueryAnswer answer;
  answer.number = question == Question::kItemCount    ? t.items
                  : question == Question::kPieceCount ? t.pieces
                                                      : t.recordBytes;
  return answer;
}

}  // namespace

QueryAnswer layout_query(std::span<const char> layout, Question question,
                         int32_t number) {
  Totals totals;
  LayoutScanner scanner(layout);
  for (;;) {
    const ScanStep step = scanner.next();
    if (step == ScanStep::kEnd || step == ScanStep::kStop) {
      return counts_question(question) ? count_answer(question, totals)
                                       : QueryAnswer{};
    }
    if (step == ScanStep::kElement) add_element(scanner.element(), totals);
    if (!counts_question(question) &&
        stop_rule_holds(question, number, totals)) {
      return answer_from_last(question, number, totals);
    }
  }
}

}  // namespace strkit::packed
