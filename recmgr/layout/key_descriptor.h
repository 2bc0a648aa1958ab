// recmgr/layout/key_descriptor.h - the key descriptors of an open dataset
// (one per key: the primary key first, then each secondary key in layout
// order) and the index keys the record layer hands to the key engine.
// Part of the layout layer; the array lives in a moveable global block of
// the control block (descriptorHandle, descriptors, descriptorCount).
//
// Index keys:
//   primary            FEh, primary key
//   secondary field i  60h + i, secondary value, 01h, primary key
// With i at most 157 every secondary tag (61h to FDh) sorts below FEh.
//
// Descriptor (in memory only; built by load_layout):
//
//   maxKeyLength | tag currentKey[256] | tag oldValue[256] | tag newValue[256]
//   | stepMemo
//
// Each value buffer holds up to 255 bytes and a NUL, and the key's tag
// stands in the byte just before it, so that tag and value read as one
// index key.
#ifndef ORDX_RECMGR_LAYOUT_KEY_DESCRIPTOR_H
#define ORDX_RECMGR_LAYOUT_KEY_DESCRIPTOR_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "recmgr/files/control_block.h"
#include "recmgr/format/layout_grammar.h"

namespace recmgr::layout {

inline constexpr uint8_t kPrimaryKeyTag = 0xFE;
inline constexpr uint8_t kSecondaryTagBase = 0x60;
inline constexpr uint8_t kKeySeparator = 0x01;
static_assert(kSecondaryTagBase + format::kMaxKeyField == kPrimaryKeyTag - 1);

// A value buffer with the key's tag in front of it.
struct TaggedValue {
  static constexpr std::size_t kTagOffset = 0;
  static constexpr std::size_t kValueOffset = 1;
  uint8_t bytes[kValueOffset + files::kValueBufferSize];

  uint8_t tag() const { return bytes[kTagOffset]; }
  // The value, NUL-terminated within the buffer.
  char* value() { return reinterpret_cast<char*>(bytes + kValueOffset); }
  const char* value() const {
    return reinterpret_cast<const char*>(bytes + kValueOffset);
  }
};

// Where the key's last search left the engine's cursor, so that the next
// step can go on from there instead of searching for the position again
// (recmgr/records/step_memo.h keeps it). All zero: nothing remembered.
struct StepMemo {
  uint16_t page;       // page position of the entry the key stands on
  uint16_t offset;     // that entry's offset in the page
  uint16_t pageSound;  // the engine's check of that page (page_answers_
                       // its_keys): 0 not made, 1 it held, 2 it did not
  uint16_t bySearch;   // 1: the entry is find_key's own answer for the key
  uint32_t marks[3];   // the dataset's change counters at that moment
};

struct KeyDescriptor {
  int16_t maxKeyLength;    // longest key value this key accepts
  TaggedValue currentKey;  // the key's position
  TaggedValue oldValue;    // value of the record replaced or deleted
  TaggedValue newValue;    // value of the record written; for the primary
                           // key the primary key of the current call
  StepMemo stepMemo;       // where the position stands in the engine
};

static_assert(std::is_standard_layout_v<KeyDescriptor>);
static_assert(std::is_trivially_copyable_v<KeyDescriptor>);

// The key's tag (FEh for the primary key, 60h + field for a secondary one).
inline uint8_t key_tag(const KeyDescriptor& d) { return d.currentKey.tag(); }

// Writes `tag` in front of all three value buffers.
void set_key_tag(KeyDescriptor& d, uint8_t tag);

// The value's length: the bytes before its NUL (at most 255).
std::size_t value_length(const TaggedValue& v);

// Replaces the value by `text` and a NUL. Returns false and leaves the value
// as it was when `text` is longer than 255 bytes.
[[nodiscard]] bool set_value(TaggedValue& v, std::span<const char> text);

// The index key: the tag and the value, without the NUL.
std::span<const uint8_t> index_key(const TaggedValue& v);

// The descriptor array of an attached control block; empty when the
// dataset has no layout (no array, or descriptorCount below 1).
std::span<KeyDescriptor> descriptors_of(files::ControlBlock& cb);

// Locks the descriptor array a detach left unlocked and points the block
// at it; nothing to do when there is no array or it is locked already.
// Returns 0, or kOrdOutOfMemory (12) when the block cannot be locked.
[[nodiscard]] int lock_descriptors(files::ControlBlock& cb);

// Unlocks the descriptor array between calls (it stays allocated) and
// clears the block's pointer to it.
void unlock_descriptors(files::ControlBlock& cb);

// The descriptor of key number `key_number`, or nullptr when it names no
// key: outside 0 to 255, a keyTable entry below 0 or not below
// descriptorCount, or a dataset without descriptors.
KeyDescriptor* descriptor_for_key(files::ControlBlock& cb, int key_number);

}  // namespace recmgr::layout

#endif  // ORDX_RECMGR_LAYOUT_KEY_DESCRIPTOR_H
