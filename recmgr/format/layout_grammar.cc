// recmgr/format/layout_grammar.cc - the walk that checks a record layout
// against its grammar and limits. Part of the format layer.
#include "recmgr/format/layout_grammar.h"

#include <algorithm>
#include <limits>

#include "recmgr/codes/return_codes.h"

namespace recmgr::format {

uint32_t read_digits(std::string_view text, std::size_t& pos) {
  constexpr uint64_t kCap = std::numeric_limits<uint32_t>::max();
  uint64_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    value = std::min(kCap, value * 10 + static_cast<uint64_t>(text[pos] - '0'));
  }
  return static_cast<uint32_t>(value);
}

namespace {

bool is_numeric_type(char c) {
  return c == '%' || c == '&' || c == '!' || c == '#' || c == '@';
}

// The state of one walk over a layout.
class LayoutWalk {
 public:
  LayoutWalk(std::string_view layout, uint32_t k, LayoutSummary& summary)
      : text_(layout), k_(k), out_(summary) {
    out_ = LayoutSummary{};
    out_.slotSize = k + kIndexSlotExtra;
  }

  int run() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      int rc = 0;
      if (c == ' ' || c == ',') continue;
      if (c == 'X' || c == 'x') {
        take_marker();
      } else if (is_numeric_type(c)) {
        rc = marker_ ? kOrdBadFormat : end_field(false, 0);
      } else if (c == '$') {
        rc = take_string_field();
      } else {
        rc = kOrdBadFormat;
      }
      if (rc != 0) return rc;
    }
    return 0;
  }

 private:
  void take_marker() {
    m_ = read_digits(text_, pos_);
    marker_ = true;
    raise_slot(m_);
  }

  // `$` or `$*n`, the `$` already read.
  int take_string_field() {
    if (pos_ < text_.size() && text_[pos_] == '*') {
      ++pos_;
      const uint32_t n = read_digits(text_, pos_);
      if (!marker_) return end_field(false, 0);
      if (m_ != 0 || n == 0) return kOrdBadFormat;
      raise_slot(n);
      return end_field(true, n);
    }
    if (marker_ && m_ == 0) return kOrdBadFormat;
    return end_field(marker_, m_);
  }

  // Counts a field (a key field when `key`), then clears the marker.
  int end_field(bool key, uint32_t max_length) {
    ++out_.fields;
    if (key) {
      if (out_.keys < kMaxSecondaryKeys) {
        out_.keyFields[static_cast<std::size_t>(out_.keys)] = {
            out_.fields,
            static_cast<uint16_t>(std::min<uint32_t>(
                max_length, std::numeric_limits<uint16_t>::max()))};
      }
      ++out_.keys;
      out_.lastKey = out_.fields;
    }
    marker_ = false;
    m_ = 0;
    return 0;
  }

  void raise_slot(uint32_t value_length) {
    const uint64_t need = uint64_t{value_length} + k_ + kIndexSlotExtra;
    out_.slotSize = static_cast<uint32_t>(
        std::min<uint64_t>(std::max<uint64_t>(out_.slotSize, need),
                           std::numeric_limits<uint32_t>::max()));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  uint32_t k_;
  LayoutSummary& out_;
  bool marker_ = false;
  uint32_t m_ = 0;
};

}  // namespace

int check_layout(std::string_view layout, uint32_t key_slot_size,
                 LayoutSummary& summary) {
  summary = LayoutSummary{};
  if (layout.empty() || layout.size() > kMaxLayoutLength) return kOrdBadFormat;
  if (const int rc = LayoutWalk(layout, key_slot_size, summary).run();
      rc != 0) {
    return rc;
  }
  if (summary.slotSize > kMaxIndexSlot || summary.lastKey > kMaxKeyField ||
      summary.keys > kMaxSecondaryKeys || summary.fields < 1 ||
      summary.fields > kMaxFields) {
    return kOrdBadFormat;
  }
  return 0;
}

}  // namespace recmgr::format
