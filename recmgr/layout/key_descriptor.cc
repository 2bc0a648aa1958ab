// recmgr/layout/key_descriptor.cc - tags, values and lookups of the key
// descriptors. Part of the layout layer.
#include "recmgr/layout/key_descriptor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "include/ordxhost.h"
#include "recmgr/codes/return_codes.h"

namespace recmgr::layout {

// Keeps the in-memory key descriptors: each writes its key's tag in front of three value buffers,
// values are NUL-terminated inside those buffers, and index_key exposes tag and value together.
// The array is reached through the control block. lock_descriptors and unlock_descriptors bracket
// its use, and descriptors_of and descriptor_for_key read cb.descriptors, so they find nothing
// while the array is unlocked. descriptor_for_key turns a key number into an array index through
// keyTable.
void set_key_tag(KeyDescriptor& d, uint8_t tag) {
  for (TaggedValue* v : {&d.currentKey, &d.oldValue, &d.newValue}) {
    v->bytes[TaggedValue::kTagOffset] = tag;
  }
}

std::size_t value_length(const TaggedValue& v) {
  const char* first = v.value();
  // The search stops before the last buffer byte, so a value with no NUL measures at most 255.
  const char* last = first + (files::kValueBufferSize - 1);
  return static_cast<std::size_t>(std::find(first, last, '\0') - first);
}

bool set_value(TaggedValue& v, std::span<const char> text) {
  // The NUL needs the byte after the text, so 255 bytes fit and 256 are refused.
  if (text.size() >= files::kValueBufferSize) return false;
  if (!text.empty()) std::memcpy(v.value(), text.data(), text.size());
  v.value()[text.size()] = '\0';
  return true;
}

std::span<const uint8_t> index_key(const TaggedValue& v) {
  // For tag 61h and value "AB" this is 1 + 2 = 3 bytes: 61h, 'A', 'B'.
  return std::span<const uint8_t>(v.bytes).first(TaggedValue::kValueOffset +
                                                 value_length(v));
}

std::span<KeyDescriptor> descriptors_of(files::ControlBlock& cb) {
  if (cb.descriptors == nullptr || cb.descriptorCount < 1) return {};
  // std::launder lets the pointer from GlobalLock reach the descriptors make_array constructed in
  // this block.
  auto* first = std::launder(cb.descriptors);
  return {first, static_cast<std::size_t>(cb.descriptorCount)};
}

int lock_descriptors(files::ControlBlock& cb) {
  // Skipping an already locked array keeps one lock to match the single unlock in
  // unlock_descriptors.
  if (cb.descriptorHandle == 0 || cb.descriptors != nullptr) return 0;
  // The array was built in this block by load_layout; locking it again
  // gives back the same objects.
  cb.descriptors = static_cast<KeyDescriptor*>(GlobalLock(cb.descriptorHandle));
  return cb.descriptors == nullptr ? kOrdOutOfMemory : 0;
}

void unlock_descriptors(files::ControlBlock& cb) {
  if (cb.descriptors != nullptr) GlobalUnlock(cb.descriptorHandle);
  cb.descriptors = nullptr;
}

KeyDescriptor* descriptor_for_key(files::ControlBlock& cb, int key_number) {
  if (key_number < 0 || key_number >= static_cast<int>(files::kKeyTableSize)) {
    return nullptr;
  }
  const std::span<KeyDescriptor> all = descriptors_of(cb);
  // An entry of -1 marks a number with no key, and the check below rejects it, as it does any
  // index on an empty span.
  const int index = cb.keyTable[key_number];
  if (index < 0 || static_cast<std::size_t>(index) >= all.size()) {
    return nullptr;
  }
  return &all[static_cast<std::size_t>(index)];
}

}  // namespace recmgr::layout
