// strkit/packed/layout_scan.h - the layout string language: its type
// characters, counts and separators, read one scan step at a time. The
// bottom of the packed item string layer; every SS_ export scans with it.
#ifndef ORDX_STRKIT_PACKED_LAYOUT_SCAN_H
#define ORDX_STRKIT_PACKED_LAYOUT_SCAN_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace strkit::packed {

// The type of an item, named after the host type it holds.
enum class ItemType : uint8_t {
  kInteger,      // %  2-byte integer
  kSingle,       // !  4-byte real
  kLong,         // &  4-byte integer
  kDouble,       // #  8-byte real
  kCurrency,     // @  8-byte currency
  kString,       // $  variable-length string
  kFixedString,  // $*n string in an n-byte record field
};

// Bytes of a numeric item (in the packed string and in a record); 0 for the
// two string types.
int numeric_width(ItemType type);

// True for the five numeric types.
bool is_numeric(ItemType type);

// The item type's character: one of % ! & # @ $.
char type_char(ItemType type);

// One type character with the counts written before it. Counts are resolved:
// a missing count and a count of 0 are both 1.
struct Element {
  ItemType type = ItemType::kInteger;
  uint16_t fixedWidth = 0;  // n of $*n (read into 16 bits like the counts)
  uint16_t repeat = 1;      // pieces of the element
  uint16_t array = 1;       // items per piece

  uint64_t item_count() const { return uint64_t{repeat} * array; }
};

// What one scan step met.
enum class ScanStep : uint8_t {
  kElement,    // a type character: element() describes it
  kCount,      // R or A with its digits
  kSkip,       // X with its digits
  kSeparator,  // space or comma while no count is pending
  kStop,       // a character outside the language, or a separator after a
               // pending count; the scan is over
  kEnd,        // the end of the layout string; the scan is over
};

// Reads a layout string step by step. The scanner only looks at the bytes of
// `layout`, which must outlive it; a NUL byte is an ordinary character (the
// whole-record exports cut their copy of the layout at its first NUL). Counts
// are decimal numbers read into 16 bits unsigned: they wrap.
class LayoutScanner {
 public:
  explicit LayoutScanner(std::span<const char> layout) : layout_(layout) {}

  // Scans the next step. After kStop or kEnd every call returns the same.
  ScanStep next();

  // The element of the last kElement step.
  const Element& element() const { return element_; }

 private:
  uint16_t read_digits();
  void read_element(ItemType type);

  std::span<const char> layout_;
  std::size_t pos_ = 0;
  bool done_ = false;
  ScanStep last_ = ScanStep::kEnd;
  bool pending_ = false;  // a repeat or array count waits for its type
  uint16_t repeat_ = 0;
  uint16_t array_ = 0;
  Element element_;
};

}  // namespace strkit::packed

#endif  // ORDX_STRKIT_PACKED_LAYOUT_SCAN_H
