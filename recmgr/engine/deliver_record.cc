// recmgr/engine/deliver_record.cc - record delivery, one fragment or many.
// Part of the page engine.
#include "recmgr/engine/deliver_record.h"

#include <algorithm>
#include <span>

#include "include/ordxhost.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/cursor.h"
#include "recmgr/files/byte_order.h"

namespace recmgr::engine {

namespace {

// The 65,500-byte block in which fragments are gathered, freed on exit.
class Scratch {
 public:
  Scratch() {
    handle_ = GlobalAlloc(GMEM_MOVEABLE, kAssemblySize);
    if (handle_ == 0) return;
    auto* base = static_cast<uint8_t*>(GlobalLock(handle_));
    if (base != nullptr) bytes_ = std::span<uint8_t>(base, kAssemblySize);
  }
  ~Scratch() {
    if (handle_ != 0) GlobalFree(handle_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  explicit operator bool() const { return !bytes_.empty(); }
  std::span<uint8_t> bytes() const { return bytes_; }

 private:
  uint16_t handle_ = 0;
  std::span<uint8_t> bytes_;
};

// A new unlocked record data block holding `data`, or handle 0 for none.
int make_record_block(std::span<const uint8_t> data, uint16_t& handle) {
  handle = 0;
  if (data.empty()) return 0;
  const std::size_t size = data.size() + kRecordBlockOverhead;
  const uint16_t made = GlobalAlloc(GHND, static_cast<uint32_t>(size));
  if (made == 0) return kOrdOutOfMemory;
  auto* base = static_cast<uint8_t*>(GlobalLock(made));
  if (base == nullptr) {
    GlobalFree(made);
    return kOrdOutOfMemory;
  }
  const auto block = std::span<uint8_t>(base, size);
  (void)files::store_u16(block, kRecordLengthOffset,
                         static_cast<uint16_t>(data.size()));
  std::copy(data.begin(), data.end(), block.begin() + kRecordDataOffset);
  GlobalUnlock(made);
  handle = made;
  return 0;
}

// Hands the gathered fragments over as a new record data block;
// kNoMultiFragmentTarget when there is no destination.
int hand_over(std::span<const uint8_t> data, uint16_t* destination) {
  if (destination == nullptr) return kNoMultiFragmentTarget;
  return make_record_block(data, *destination);
}

int gather_forwards(ControlBlock& cb, const EntryView& first,
                    uint16_t* destination) {
  Scratch scratch;
  if (!scratch) return kOrdOutOfMemory;
  const auto bytes = scratch.bytes();
  std::size_t total = first.data.size();
  std::copy(first.data.begin(), first.data.end(), bytes.begin());
  for (;;) {
    const auto next = next_entry(cb);
    if (!next) return kRecordBlockUnusable;
    if (starts_record(next->fragment)) return kFragmentChainBroken;
    if (total + next->data.size() >= kAssemblySize) return kRecordTooLarge;
    std::copy(next->data.begin(), next->data.end(), bytes.begin() + total);
    total += next->data.size();
    if (ends_record(next->fragment)) break;
  }
  return hand_over(bytes.first(total), destination);
}

int gather_backwards(ControlBlock& cb, const EntryView& last,
                     uint16_t* destination) {
  Scratch scratch;
  if (!scratch) return kOrdOutOfMemory;
  const auto bytes = scratch.bytes();
  if (last.data.size() > kAssemblySize) return kRecordTooLarge;
  std::size_t start = kAssemblySize - last.data.size();
  std::copy(last.data.begin(), last.data.end(), bytes.begin() + start);
  for (;;) {
    const auto before = previous_entry(cb);
    if (!before) return kRecordBlockUnusable;
    if (before->fragment <= 0) return kFragmentChainBroken;
    if (before->data.size() > start) return kRecordTooLarge;
    start -= before->data.size();
    std::copy(before->data.begin(), before->data.end(), bytes.begin() + start);
    if (before->fragment == kFirstFragment) break;
  }
  return hand_over(bytes.subspan(start), destination);
}

}  // namespace

int deliver_record(ControlBlock& cb, const EntryView& entry,
                   uint16_t* destination) {
  if (entry.fragment == kOnlyFragment) {
    if (entry.data.empty()) {
      if (destination != nullptr) *destination = 0;
      return 0;
    }
    if (destination == nullptr) return kNoOneFragmentTarget;
    return make_record_block(entry.data, *destination);
  }
  if (entry.fragment == kFirstFragment) {
    return gather_forwards(cb, entry, destination);
  }
  if (entry.fragment < kOnlyFragment) {
    return gather_backwards(cb, entry, destination);
  }
  return kDeliveryFromMiddle;
}

}  // namespace recmgr::engine
