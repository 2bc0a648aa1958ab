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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The state of one walk over a layout. Grammar faults end the walk; a
// limit passed is only noted where it happens (the checks after the walk
// decide), so that the summary is the same as without the refusal.
class LayoutWalk {
 public:
  LayoutWalk(std::string_view layout, uint32_t k, LayoutSummary& summary,
             LayoutRefusal& refusal)
      : text_(layout), k_(k), out_(summary), refusal_(refusal) {
    out_ = LayoutSummary{};
    out_.slotSize = k + kIndexSlotExtra;
    if (uint64_t{k} + kIndexSlotExtra > kMaxIndexSlot) {
      note(LayoutFault::kPrimarySlotTooLarge, 0, 0);
    }
  }

  int run() {
    while (pos_ < text_.size()) {
      const std::size_t at = pos_;
      const char c = text_[pos_++];
      int rc = 0;
      if (c == ' ' || c == ',') continue;
      if (c == 'X' || c == 'x') {
        take_marker(at);
      } else if (is_numeric_type(c)) {
        rc = marker_ ? refuse(LayoutFault::kMarkedNumber, at, 0)
                     : end_field(at, false, 0);
      } else if (c == '$') {
        rc = take_string_field(at);
      } else {
        rc = refuse(
            is_digit(c) ? LayoutFault::kStrayDigit : LayoutFault::kNotInGrammar,
            at, 0);
      }
      if (rc != 0) return rc;
    }
    return 0;
  }

 private:
  void take_marker(std::size_t at) {
    marker_at_ = at;
    m_ = read_digits(text_, pos_);
    marker_ = true;
    raise_slot(m_, at);
  }

  // `$` or `$*n` at `at`, the `$` already read.
  int take_string_field(std::size_t at) {
    if (pos_ < text_.size() && text_[pos_] == '*') {
      ++pos_;
      const uint32_t n = read_digits(text_, pos_);
      if (!marker_) return end_field(at, false, 0);
      if (m_ != 0) return refuse(LayoutFault::kFixedKeyWithLength, at, n);
      if (n == 0) return refuse(LayoutFault::kFixedKeyWithoutWidth, at, n);
      raise_slot(n, at);
      return end_field(at, true, n);
    }
    if (marker_ && m_ == 0) {
      return refuse(LayoutFault::kKeyWithoutLength, at, 0);
    }
    return end_field(at, marker_, m_);
  }

  // Counts the field at `at` (a key field when `key`), then clears the
  // marker.
  int end_field(std::size_t at, bool key, uint32_t max_length) {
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
      if (out_.fields > kMaxKeyField) {
        note(LayoutFault::kKeyFieldTooFar, at,
             static_cast<uint32_t>(out_.fields));
      }
      if (out_.keys > kMaxSecondaryKeys) {
        note(LayoutFault::kTooManyKeys, at, static_cast<uint32_t>(out_.keys));
      }
    }
    marker_ = false;
    m_ = 0;
    return 0;
  }

  // Raises S for a key value of `value_length` bytes, given at `at`.
  void raise_slot(uint32_t value_length, std::size_t at) {
    const uint64_t need = uint64_t{value_length} + k_ + kIndexSlotExtra;
    out_.slotSize = static_cast<uint32_t>(
        std::min<uint64_t>(std::max<uint64_t>(out_.slotSize, need),
                           std::numeric_limits<uint32_t>::max()));
    if (need > kMaxIndexSlot) {
      note(LayoutFault::kSlotTooLarge, at, value_length);
    }
  }

  // Keeps the first fault met; later ones are consequences or come after
  // it in the text.
  void note(LayoutFault fault, std::size_t at, uint32_t value) {
    if (refusal_.fault != LayoutFault::kNone) return;
    refusal_ = {fault, at, marker_ ? marker_at_ : 0, value};
  }

  int refuse(LayoutFault fault, std::size_t at, uint32_t value) {
    note(fault, at, value);
    return kOrdBadFormat;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  uint32_t k_;
  LayoutSummary& out_;
  LayoutRefusal& refusal_;
  bool marker_ = false;
  std::size_t marker_at_ = 0;
  uint32_t m_ = 0;
};

}  // namespace

int check_layout(std::string_view layout, uint32_t key_slot_size,
                 LayoutSummary& summary, LayoutRefusal& refusal) {
  summary = LayoutSummary{};
  refusal = LayoutRefusal{};
  if (layout.empty()) {
    refusal.fault = LayoutFault::kEmpty;
    return kOrdBadFormat;
  }
  if (layout.size() > kMaxLayoutLength) {
    refusal = {LayoutFault::kTooLong, kMaxLayoutLength, 0,
               static_cast<uint32_t>(std::min<std::size_t>(
                   layout.size(), std::numeric_limits<uint32_t>::max()))};
    return kOrdBadFormat;
  }
  if (const int rc = LayoutWalk(layout, key_slot_size, summary, refusal).run();
      rc != 0) {
    return rc;
  }
  if (summary.slotSize > kMaxIndexSlot || summary.lastKey > kMaxKeyField ||
      summary.keys > kMaxSecondaryKeys || summary.fields < 1 ||
      summary.fields > kMaxFields) {
    // The walk noted any limit a key passed; what is left is the count
    // of fields.
    if (refusal.fault == LayoutFault::kNone) {
      refusal = {summary.fields < 1 ? LayoutFault::kNoField
                                    : LayoutFault::kTooManyFields,
                 layout.size(), 0, static_cast<uint32_t>(summary.fields)};
    }
    return kOrdBadFormat;
  }
  return 0;
}

int check_layout(std::string_view layout, uint32_t key_slot_size,
                 LayoutSummary& summary) {
  LayoutRefusal refusal;
  return check_layout(layout, key_slot_size, summary, refusal);
}

}  // namespace recmgr::format
