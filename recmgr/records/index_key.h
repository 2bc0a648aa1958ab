// recmgr/records/index_key.h - building the index keys the record
// operations hand to the key engine: a key tag, then the primary key, or
// a secondary value, the separator 01h and the primary key. Part of the
// record operations layer.
#ifndef ORDX_RECMGR_RECORDS_INDEX_KEY_H
#define ORDX_RECMGR_RECORDS_INDEX_KEY_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "recmgr/format/page_format.h"

namespace recmgr::records {

// An index key of at most 255 bytes (the longest key the engine stores).
class IndexKey {
 public:
  explicit IndexKey(uint8_t tag) { append_byte(tag); }

  void append_byte(uint8_t b);
  void append(std::span<const char> text);

  // False once an append went past 255 bytes: such a key is never used.
  bool fits() const { return fits_; }
  std::span<const uint8_t> bytes() const {
    return std::span<const uint8_t>(bytes_).first(size_);
  }

 private:
  std::array<uint8_t, format::kMaxKeyLength> bytes_{};
  std::size_t size_ = 0;
  bool fits_ = true;
};

// The secondary index key: `tag`, `value`, 01h, `primary`.
IndexKey secondary_index_key(uint8_t tag, std::span<const char> value,
                             std::span<const char> primary);

}  // namespace recmgr::records

#endif  // ORDX_RECMGR_RECORDS_INDEX_KEY_H
