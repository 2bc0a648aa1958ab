// recmgr/records/index_key.cc - index keys for the key engine. Part of the
// record operations layer.
#include "recmgr/records/index_key.h"

#include "recmgr/layout/key_descriptor.h"

namespace recmgr::records {

void IndexKey::append_byte(uint8_t b) {
  if (size_ == bytes_.size()) {
    fits_ = false;
    return;
  }
  bytes_[size_++] = b;
}

void IndexKey::append(std::span<const char> text) {
  for (const char c : text) append_byte(static_cast<uint8_t>(c));
}

IndexKey secondary_index_key(uint8_t tag, std::span<const char> value,
                             std::span<const char> primary) {
  IndexKey key(tag);
  key.append(value);
  key.append_byte(layout::kKeySeparator);
  key.append(primary);
  return key;
}

}  // namespace recmgr::records
