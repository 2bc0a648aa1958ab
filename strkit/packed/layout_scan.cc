// strkit/packed/layout_scan.cc - the layout string scanner: one step per
// call, counts wrapping at 16 bits, stops at the first character outside
// the language.
#include "strkit/packed/layout_scan.h"

#include "strkit/packed/item_format.h"

namespace strkit::packed {

// The return after the switch covers a value outside the enumerators, so such a type reads as
// non-numeric.
int numeric_width(ItemType type) {
  switch (type) {
    case ItemType::kInteger:
      return kIntegerBytes;
    case ItemType::kSingle:
      return kSingleBytes;
    case ItemType::kLong:
      return kLongBytes;
    case ItemType::kDouble:
      return kDoubleBytes;
    case ItemType::kCurrency:
      return kCurrencyBytes;
    case ItemType::kString:
    case ItemType::kFixedString:
      return 0;
  }
  return 0;
}

// The two string types report width 0, and that zero is the only test for non-numeric.
bool is_numeric(ItemType type) { return numeric_width(type) != 0; }

char type_char(ItemType type) {
  switch (type) {
    case ItemType::kInteger:
      return '%';
    case ItemType::kSingle:
      return '!';
    case ItemType::kLong:
      return '&';
    case ItemType::kDouble:
      return '#';
    case ItemType::kCurrency:
      return '@';
    case ItemType::kString:
    case ItemType::kFixedString:
      return '$';
  }
  return '$';
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The item type a character names, or false when it names none.
bool type_of(char c, ItemType& type) {
  switch (c) {
    case '%':
      type = ItemType::kInteger;
      return true;
    case '!':
      type = ItemType::kSingle;
      return true;
    case '&':
      type = ItemType::kLong;
      return true;
    case '#':
      type = ItemType::kDouble;
      return true;
    case '@':
      type = ItemType::kCurrency;
      return true;
    case '$':
      type = ItemType::kString;
      return true;
    default:
      return false;
  }
}

}  // namespace

uint16_t LayoutScanner::read_digits() {
  uint16_t value = 0;
  // Each digit is folded in modulo 65536, so "70000" yields 4464; no digits at all yields 0, which
  // for R or A later resolves to 1.
  while (pos_ < layout_.size() && is_digit(layout_[pos_])) {
    value = static_cast<uint16_t>(value * 10u + (layout_[pos_] - '0'));
    ++pos_;
  }
  return value;
}

void LayoutScanner::read_element(ItemType type) {
  element_ = Element{};
  element_.type = type;
  // Only a $ directly followed by * becomes a fixed string; "$*" with no digits gives width 0.
  if (type == ItemType::kString && pos_ < layout_.size() &&
      layout_[pos_] == '*') {
    ++pos_;
    element_.type = ItemType::kFixedString;
    element_.fixedWidth = read_digits();
  }
  // Pending counts are consumed here and reset, so R3A2% gives 3 pieces of 2 items, and a
  // following & starts again from 1 × 1.
  element_.repeat = repeat_ == 0 ? 1 : repeat_;
  element_.array = array_ == 0 ? 1 : array_;
  repeat_ = 0;
  array_ = 0;
  pending_ = false;
}

ScanStep LayoutScanner::next() {
  // Once the scan is over, repeated calls return the same final step without moving pos_.
  if (done_) return last_;
  if (pos_ >= layout_.size()) {
    done_ = true;
    last_ = ScanStep::kEnd;
    return last_;
  }
  const char c = layout_[pos_++];
  ItemType type;
  if (c == 'R' || c == 'r' || c == 'A' || c == 'a') {
    const uint16_t count = read_digits();
    (c == 'R' || c == 'r' ? repeat_ : array_) = count;
    pending_ = true;
    return ScanStep::kCount;
  }
  if (c == 'X' || c == 'x') {
    (void)read_digits();
    return ScanStep::kSkip;
  }
  // A space or comma after a pending count falls through to type_of, which rejects it, so "R3 %"
  // ends the scan with kStop.
  if ((c == ' ' || c == ',') && !pending_) return ScanStep::kSeparator;
  if (type_of(c, type)) {
    read_element(type);
    return ScanStep::kElement;
  }
  done_ = true;
  last_ = ScanStep::kStop;
  return last_;
}

}  // namespace strkit::packed
