// recmgr/layout/load_layout.cc - the layout note turned into key
// descriptors and the key table. Part of the layout layer.
#include "recmgr/layout/load_layout.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "include/ordxhost.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/format/layout_grammar.h"
#include "recmgr/layout/key_descriptor.h"

namespace recmgr::layout {

namespace {

// Turns a layout note value "K,layout" into the control block's key table and descriptor array.
// load_layout releases any old array and resets keyTable first. split_note then checks K and cuts
// out the layout text, and store_layout_text copies that text upper-cased into layoutText.
// check_layout summarises the key fields from that copy. The array is allocated only after the
// text passes, so a format error leaves no descriptors and a keyTable whose only key is entry 0.
constexpr int8_t kNoKey = -1;

// Splits the note value into K and the layout text after the comma.
int split_note(std::span<const char> note_value, uint32_t& k,
               std::string_view& layout) {
  const std::string_view text(note_value.data(), note_value.size());
  std::size_t pos = 0;
  k = format::read_digits(text, pos);
  // For "12,..." read_digits gives K = 12 and leaves pos on the comma.
  if (k < kMinCreatedKeySlot || k > kMaxCreatedKeySlot) return kOrdBadFormat;
  if (pos >= text.size() || text[pos] != ',') return kOrdBadFormat;
  layout = text.substr(pos + 1);
  // The layout and its NUL must fit layoutText, so a text exactly kLayoutTextSize long is refused.
  if (layout.size() >= files::kLayoutTextSize) return kOrdBadFormat;
  return 0;
}

// layoutText takes `layout` with a-z upper-cased, and a NUL.
void store_layout_text(files::ControlBlock& cb, std::string_view layout) {
  std::transform(layout.begin(), layout.end(), cb.layoutText, [](char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  });
  cb.layoutText[layout.size()] = '\0';
}

// A new zero-filled, locked array of `count` descriptors.
int make_array(std::size_t count, uint16_t& handle, KeyDescriptor*& array) {
  handle =
      GlobalAlloc(GHND, static_cast<uint32_t>(count * sizeof(KeyDescriptor)));
  if (handle == 0) return kOrdOutOfMemory;
  void* memory = GlobalLock(handle);
  // On a failed or misaligned lock the block is released and handle reset to 0, so the caller
  // never holds a half-made array.
  if (memory == nullptr ||
      reinterpret_cast<uintptr_t>(memory) % alignof(KeyDescriptor) != 0) {
    if (memory != nullptr) GlobalUnlock(handle);
    GlobalFree(handle);
    handle = 0;
    return kOrdOutOfMemory;
  }
  auto* bytes = static_cast<KeyDescriptor*>(memory);
  // Value-initialising each descriptor begins its lifetime in the block.
  for (std::size_t i = 0; i < count; ++i) new (bytes + i) KeyDescriptor{};
  array = bytes;
  return 0;
}

void fill_descriptor(KeyDescriptor& d, uint32_t max_length, uint8_t tag) {
  // For K = 12 the primary key accepts at most 9 bytes.
  d.maxKeyLength = static_cast<int16_t>(max_length);
  set_key_tag(d, tag);
}

}  // namespace

void release_descriptors(files::ControlBlock& cb) {
  if (cb.descriptorHandle != 0) {
    // A locked block is unlocked before it is freed.
    if (cb.descriptors != nullptr) GlobalUnlock(cb.descriptorHandle);
    GlobalFree(cb.descriptorHandle);
  }
  cb.descriptorHandle = 0;
  cb.descriptors = nullptr;
  cb.descriptorCount = 0;
}

int load_layout(files::ControlBlock& cb, std::span<const char> note_value) {
  release_descriptors(cb);
  std::fill(std::begin(cb.keyTable), std::end(cb.keyTable), kNoKey);
  // Key number 0 always names descriptor 0, the primary key.
  cb.keyTable[0] = 0;
  uint32_t k = 0;
  std::string_view layout;
  if (const int rc = split_note(note_value, k, layout); rc != 0) return rc;
  store_layout_text(cb, layout);
  format::LayoutSummary summary;
  if (const int rc = format::check_layout(
          std::string_view(cb.layoutText, layout.size()), k, summary);
      rc != 0) {
    return rc;
  }
  // One descriptor for the primary key, then one per key field.
  const auto count = std::size_t{1} + static_cast<std::size_t>(summary.keys);
  uint16_t handle = 0;
  KeyDescriptor* array = nullptr;
  if (const int rc = make_array(count, handle, array); rc != 0) return rc;
  fill_descriptor(array[0], k - kPrimarySlotOverhead, kPrimaryKeyTag);
  for (std::size_t e = 1; e < count; ++e) {
    const format::KeyField& key = summary.keyFields[e - 1];
    fill_descriptor(array[e], key.maxLength,
                    static_cast<uint8_t>(kSecondaryTagBase + key.field));
    // For field 3 as the first key field: tag 63h, and keyTable[3] = 1.
    cb.keyTable[key.field] = static_cast<int8_t>(e);
  }
  // The block takes the array only once every descriptor is filled.
  cb.descriptorCount = static_cast<int16_t>(count);
  cb.descriptorHandle = handle;
  cb.descriptors = array;
  return 0;
}

}  // namespace recmgr::layout
