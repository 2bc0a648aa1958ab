// strkit/packed/item_walk.cc - the shared item walk. Numeric elements are
// passed over in one step; string items one by one, each through its length.
#include "strkit/packed/item_walk.h"

#include "include/lexorn.h"
#include "strkit/packed/item_format.h"

namespace strkit::packed {

namespace {

// One walk: the position in the packed bytes and the items passed so far.
class ItemWalk {
 public:
  ItemWalk(PackedBytes packed, uint64_t target, int type_text_char)
      : packed_(packed), target_(target), type_text_char_(type_text_char) {}

  bool bytes_left() const { return packed_.trusted || p_ < packed_.size; }
  bool has(uint64_t bytes) const {
    return packed_.trusted || packed_.size - p_ >= bytes;
  }

  // Passes over or finds the item in one element. Returns kItemFound,
  // kWalkLayoutEnded (not in this element: go on) or an SS_ code.
  int element(const Element& element, ItemPlace& place) {
    return is_numeric(element.type) ? numeric(element, place)
                                    : strings(element, place);
  }

 private:
  int numeric(const Element& element, ItemPlace& place);
  int strings(const Element& element, ItemPlace& place);

  PackedBytes packed_;
  uint64_t target_;
  int type_text_char_;
  std::size_t p_ = 0;
  uint64_t passed_ = 0;
};

int ItemWalk::numeric(const Element& element, ItemPlace& place) {
  const uint64_t width = static_cast<uint64_t>(numeric_width(element.type));
  const uint64_t count = element.item_count();
  if (target_ > passed_ + count) {
    if (!has(count * width)) return SS_MALFORMED;
    p_ += count * width;
    passed_ += count;
    return kWalkLayoutEnded;
  }
  const uint64_t before = target_ - passed_ - 1;  // items of the element
  if (!has((before + 1) * width)) return SS_MALFORMED;
  if (type_text_char_ != static_cast<unsigned char>(type_char(element.type))) {
    return SS_TYPE_MISMATCH;
  }
  place.element = element;
  place.offset = p_ + before * width;
  place.length = 0;
  return kItemFound;
}

int ItemWalk::strings(const Element& element, ItemPlace& place) {
  const uint64_t count = element.item_count();
  for (uint64_t i = 0; i < count; ++i) {
    ++passed_;
    if (!has(kLengthWordBytes)) return SS_MALFORMED;
    const uint16_t length =
        load_u16(std::span<const uint8_t, 2>(packed_.data + p_, 2), 0);
    if (!has(kLengthWordBytes + uint64_t{length})) return SS_MALFORMED;
    if (passed_ == target_) {
      place.element = element;
      place.offset = p_;
      place.length = length;
      return kItemFound;
    }
    p_ += kLengthWordBytes + length;
  }
  return kWalkLayoutEnded;
}

}  // namespace

int walk_to_item(std::span<const char> layout, PackedBytes packed, int32_t item,
                 int type_text_char, ItemPlace& place) {
  if (item < 1) return kWalkLayoutEnded;
  ItemWalk walk(packed, static_cast<uint64_t>(item), type_text_char);
  LayoutScanner scanner(layout);
  for (;;) {
    const ScanStep step = scanner.next();
    if (step == ScanStep::kEnd || step == ScanStep::kStop) {
      return kWalkLayoutEnded;
    }
    if (step != ScanStep::kElement) continue;
    if (!walk.bytes_left()) return kWalkBytesEnded;
    if (const int rc = walk.element(scanner.element(), place);
        rc != kWalkLayoutEnded) {
      return rc;
    }
  }
}

}  // namespace strkit::packed
