// tools/layout_rules.cc - checking a layout text before a create.
#include "tools/layout_rules.h"

#include <algorithm>
#include <cstring>

namespace tools {
namespace {

// These are the limits a layout is checked against. kDigitCap makes numbers written in the layout
// saturate instead of overflowing uint32_t, and the capped value still exceeds every length that
// max_secondary_length can return, so it is refused.
constexpr std::size_t kMaxLayoutLength = 250;
constexpr std::size_t kMaxFields = 250;
constexpr int kMaxSecondaryKeys = 80;
constexpr std::size_t kMaxKeyField = 157;
constexpr uint32_t kSlotLimit = 256;  // value + slot of the primary key
constexpr uint32_t kDigitCap = 1000000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_number_field(char c) { return std::strchr("%&!#@", c) != nullptr; }

// Positions are reported 1-based, so index 0 reads "at character 1".
std::string at(std::size_t pos) {
  return std::string(" at character ") + std::to_string(pos + 1);
}

// One walk over a layout text; fault() holds the first refusal.
class LayoutReader {
 public:
  // The longest allowed secondary key value is worked out once from the primary key length and
  // then used for every field.
  LayoutReader(std::string_view text, int key_length,
               std::vector<FieldRule>& fields)
      : text_(text), maxKey_(max_secondary_length(key_length)), out_(fields) {}

  // Steps stop at the first fault, and the end-of-text checks run only when no fault was found. An
  // empty result means the layout is accepted and out_ holds its fields.
  std::string run() {
    out_.clear();
    while (pos_ < text_.size() && fault_.empty()) step();
    if (fault_.empty()) finish();
    return fault_;
  }

 private:
  // Spaces are skipped everywhere, even between an X and its '$', so "X10 $" is accepted. Once an
  // X is pending, only '$' may follow; a second X or a number field is refused as the marker's
  // fault. The digits right after an X were already consumed by take_marker.
  void step() {
    const std::size_t start = pos_;
    const char c = text_[pos_++];
    if (c == ' ') return;
    if (c == ',') return comma(start);
    if (marker_) {
      if (c != '$') return refuse_after_marker(c, start);
    } else if (c == 'X' || c == 'x') {
      return take_marker(start);
    }
    if (is_number_field(c)) return add_field(c, 0);
    if (c == '$') return string_field(start);
    if (is_digit(c)) {
      fault_ = std::string("'") + std::string(1, c) + "'" + at(start) +
               " follows no X or $*: digits give a key length or a string "
               "length";
      return;
    }
    fault_ = std::string("'") + std::string(1, c) + "'" + at(start) +
             " starts no field (fields: % & ! # @ $ $*n; X or Xm before a "
             "string field makes it a secondary key)";
  }

  // A comma needs a field since the previous comma and no pending X, so a leading comma or ",," is
  // refused. commaOpen_ lets finish refuse a trailing comma.
  void comma(std::size_t pos) {
    if (!fieldSinceComma_ || marker_) {
      fault_ = std::string("the comma") + at(pos) + " follows no field";
      return;
    }
    fieldSinceComma_ = false;
    lastComma_ = pos;
    commaOpen_ = true;
  }

  // Only digits that directly follow the X are read, and m_ stays 0 when there are none.
  // hasDigits_ tells "X0" apart from "X": "X0$" is refused for lacking a length, and "X0$*5" is
  // refused for giving one.
  void take_marker(std::size_t pos) {
    markerAt_ = pos;
    const std::size_t digits = pos_;
    m_ = 0;
    while (pos_ < text_.size() && is_digit(text_[pos_])) {
      m_ = std::min(kDigitCap,
                    m_ * 10 + static_cast<uint32_t>(text_[pos_++] - '0'));
    }
    hasDigits_ = pos_ > digits;
    marker_ = true;
  }

  void refuse_after_marker(char c, std::size_t pos) {
    fault_ =
        is_number_field(c)
            ? std::string("'") + std::string(1, c) + "'" + at(pos) +
                  " is a number field; only string fields ($, $*n) "
                  "can be secondary keys (the X" +
                  at(markerAt_) + ")"
            : std::string("the X") + at(markerAt_) + " marks no string field";
  }

  // A plain '$' takes its key length from the X's digits, so "X10$" gives ('$', 10). '$*n' holds n
  // bytes, so "X$*8" gives ('$', 8) and an unmarked "$*8" gives ('$', 0). A '$*' with no digits
  // counts as n = 0 and is refused, with the message quoting the text after "$*".
  void string_field(std::size_t pos) {
    if (pos_ >= text_.size() || text_[pos_] != '*') {
      if (marker_ && m_ == 0) {
        fault_ = std::string("the X") + at(markerAt_) +
                 " before '$' needs the longest key value, as in X10$";
        return;
      }
      return add_field('$', marker_ ? m_ : 0);
    }
    ++pos_;
    uint32_t n = 0;
    while (pos_ < text_.size() && is_digit(text_[pos_])) {
      n = std::min(kDigitCap,
                   n * 10 + static_cast<uint32_t>(text_[pos_++] - '0'));
    }
    if (n == 0) {
      fault_ = std::string("'$*") +
               std::string(text_.substr(pos + 2, pos_ - pos - 2)) + "'" +
               at(pos) + " holds no byte: n must be 1 or more";
      return;
    }
    if (marker_ && hasDigits_) {
      fault_ = std::string("the X") + at(markerAt_) +
               " before '$*n' takes no length (the key holds n bytes): "
               "write X$*" +
               std::to_string(n);
      return;
    }
    add_field('$', marker_ ? n : 0);
  }

  // The length is checked before the field is added. After the push, out_.size() is the 1-based
  // number of the field, so a key at field 158 is refused. A nonzero key_length is what makes a
  // field a secondary key. Clearing the marker and comma state here is what lets the next field or
  // comma be taken.
  void add_field(char symbol, uint32_t key_length) {
    if (key_length > maxKey_) {
      fault_ = std::string("the secondary key") + at(markerAt_) +
               " holds values of " + std::to_string(key_length) +
               " bytes; with this primary key "
               "length at most " +
               std::to_string(maxKey_);
      return;
    }
    out_.push_back({symbol, key_length});
    if (key_length > 0) {
      ++keys_;
      if (out_.size() > kMaxKeyField) {
        fault_ = std::string("the secondary key") + at(markerAt_) +
                 " is field " + std::to_string(out_.size()) +
                 "; a secondary key must be "
                 "one of the first 157 fields";
        return;
      }
    }
    marker_ = false;
    hasDigits_ = false;
    fieldSinceComma_ = true;
    commaOpen_ = false;
  }

  // Only the first matching fault is reported, in this order: a dangling X, a trailing comma, no
  // fields at all, then the field and key counts.
  void finish() {
    if (marker_) {
      fault_ = std::string("the X") + at(markerAt_) + " marks no field";
    } else if (commaOpen_) {
      fault_ = std::string("the comma") + at(lastComma_) +
               " is followed by no field";
    } else if (out_.empty()) {
      fault_ = "the layout defines no field";
    } else if (out_.size() > kMaxFields) {
      fault_ = std::string("the layout has ") + std::to_string(out_.size()) +
               " fields; at most 250";
    } else if (keys_ > kMaxSecondaryKeys) {
      fault_ = std::string("the layout has ") + std::to_string(keys_) +
               " secondary keys; at most 80";
    }
  }

  std::string_view text_;
  uint32_t maxKey_;
  std::vector<FieldRule>& out_;
  std::size_t pos_ = 0;
  std::string fault_;
  bool marker_ = false;
  bool hasDigits_ = false;
  uint32_t m_ = 0;
  std::size_t markerAt_ = 0;
  bool fieldSinceComma_ = false;
  bool commaOpen_ = false;
  std::size_t lastComma_ = 0;
  int keys_ = 0;
};

}  // namespace

// The primary key's slot is its length plus 3, capped at 255, and secondary values get what is
// left of kSlotLimit. Example: key length 10 gives a slot of 13 and 243 bytes; any length of 252
// or more gives a slot of 255 and 1 byte.
uint32_t max_secondary_length(int key_length) {
  const auto slot = static_cast<uint32_t>(std::min(key_length + 3, 255));
  return slot >= kSlotLimit ? 0 : kSlotLimit - slot;
}

std::string check_layout_text(std::string_view text, int key_length,
                              std::vector<FieldRule>& fields) {
  // fields is cleared first, so an early refusal also leaves it empty. The empty-text and length
  // checks run before any character is read.
  fields.clear();
  if (text.empty()) return "the layout is empty";
  if (text.size() > kMaxLayoutLength) {
    return std::string("the layout is ") + std::to_string(text.size()) +
           " characters long; at most 250";
  }
  return LayoutReader(text, key_length, fields).run();
}

}  // namespace tools
