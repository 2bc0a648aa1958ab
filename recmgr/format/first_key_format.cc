// recmgr/format/first_key_format.cc - encoding and decoding of first-key
// slots. Part of the format layer.
#include "recmgr/format/first_key_format.h"

#include <algorithm>

#include "recmgr/format/byte_order.h"

namespace recmgr::format {

namespace {

// The length of `key` up to its first 0 byte, at most `limit`.
std::size_t key_length(std::span<const uint8_t> key, std::size_t limit) {
  const std::size_t n = std::min(key.size(), limit);
  const auto end = std::find(key.begin(), key.begin() + n, uint8_t{0});
  return static_cast<std::size_t>(end - key.begin());
}

}  // namespace

bool encode_first_key_slot(std::span<uint8_t> slot, int16_t fragment,
                           std::span<const uint8_t> key) {
  if (slot.size() < kMinSlotSize) return false;
  std::fill(slot.begin(), slot.end(), uint8_t{0});
  const std::size_t n = key_length(key, slot_key_capacity(slot.size()));
  std::copy_n(key.begin(), n, slot.begin() + kSlotKeyOffset);
  return store_i16(slot, kSlotFragmentOffset, fragment);
}

bool decode_first_key_slot(std::span<const uint8_t> slot, FirstKeySlot& out) {
  if (slot.size() < kMinSlotSize) return false;
  const auto key_bytes = slot.subspan(kSlotKeyOffset);
  out.fragment = load_i16(slot, kSlotFragmentOffset);
  out.key =
      key_bytes.first(key_length(key_bytes, slot_key_capacity(slot.size())));
  return true;
}

}  // namespace recmgr::format
