// recmgr/engine/deliver_record.cc - record delivery, one fragment or many.
// Part of the page engine.
#include "recmgr/engine/deliver_record.h"

#include <algorithm>
#include <new>
#include <span>

#include "include/ordxhost.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/cursor.h"
#include "recmgr/format/byte_order.h"

namespace recmgr::engine {

namespace {

// The 65,500-byte block in which fragments are gathered, freed on exit.
class Scratch {
 public:
  Scratch() {
    handle_ = GlobalAlloc(GMEM_MOVEABLE, format::kAssemblySize);
    if (handle_ == 0) return;
    auto* base = static_cast<uint8_t*>(GlobalLock(handle_));
    if (base != nullptr)
      bytes_ = std::span<uint8_t>(base, format::kAssemblySize);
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
  const std::size_t size = data.size() + format::kRecordBlockOverhead;
  const uint16_t made = GlobalAlloc(GHND, static_cast<uint32_t>(size));
  if (made == 0) return kOrdOutOfMemory;
  auto* base = static_cast<uint8_t*>(GlobalLock(made));
  if (base == nullptr) {
    GlobalFree(made);
    return kOrdOutOfMemory;
  }
  const auto block = std::span<uint8_t>(base, size);
  (void)format::store_u16(block, format::kRecordLengthOffset,
                          static_cast<uint16_t>(data.size()));
  std::copy(data.begin(), data.end(),
            block.begin() + format::kRecordDataOffset);
  GlobalUnlock(made);
  handle = made;
  return 0;
}

// Gathers the record whose first fragment is `first` into `bytes`:
// `*data` is the gathered data.
int gather_forwards(ControlBlock& cb, const EntryView& first,
                    std::span<uint8_t> bytes, std::span<const uint8_t>& data) {
  std::size_t total = first.data.size();
  std::copy(first.data.begin(), first.data.end(), bytes.begin());
  for (;;) {
    const auto next = next_entry(cb);
    if (!next) return kRecordBlockUnusable;
    if (starts_record(next->fragment)) return kFragmentChainBroken;
    if (total + next->data.size() >= bytes.size()) return kRecordTooLarge;
    std::copy(next->data.begin(), next->data.end(), bytes.begin() + total);
    total += next->data.size();
    if (ends_record(next->fragment)) break;
  }
  data = bytes.first(total);
  return 0;
}

// Gathers the record whose last fragment is `last` into the end of
// `bytes`: `*data` is the gathered data.
int gather_backwards(ControlBlock& cb, const EntryView& last,
                     std::span<uint8_t> bytes, std::span<const uint8_t>& data) {
  if (last.data.size() > bytes.size()) return kRecordTooLarge;
  std::size_t start = bytes.size() - last.data.size();
  std::copy(last.data.begin(), last.data.end(), bytes.begin() + start);
  for (;;) {
    const auto before = previous_entry(cb);
    if (!before) return kRecordBlockUnusable;
    if (before->fragment <= 0) return kFragmentChainBroken;
    if (before->data.size() > start) return kRecordTooLarge;
    start -= before->data.size();
    std::copy(before->data.begin(), before->data.end(), bytes.begin() + start);
    if (before->fragment == format::kFirstFragment) break;
  }
  data = bytes.subspan(start);
  return 0;
}

// Whether `fragment` is one a record of several is gathered from: its
// first or its last.
bool gathers_from(int16_t fragment) {
  return fragment == format::kFirstFragment || fragment < format::kOnlyFragment;
}

// Gathers the fragments of a record that has several into `bytes`, forwards
// or backwards as `entry` is its first or last fragment.
int gather(ControlBlock& cb, const EntryView& entry, std::span<uint8_t> bytes,
           std::span<const uint8_t>& data) {
  return entry.fragment == format::kFirstFragment
             ? gather_forwards(cb, entry, bytes, data)
             : gather_backwards(cb, entry, bytes, data);
}

// Gathers into a scratch block of global memory and hands the data over
// as a new record data block; kNoMultiFragmentTarget when there is no
// destination.
int deliver_gathered(ControlBlock& cb, const EntryView& entry,
                     uint16_t* destination) {
  Scratch scratch;
  if (!scratch) return kOrdOutOfMemory;
  std::span<const uint8_t> data;
  if (const int rc = gather(cb, entry, scratch.bytes(), data); rc != 0) {
    return rc;
  }
  if (destination == nullptr) return kNoMultiFragmentTarget;
  return make_record_block(data, *destination);
}

}  // namespace

int deliver_record(ControlBlock& cb, const EntryView& entry,
                   uint16_t* destination) {
  if (entry.fragment == format::kOnlyFragment) {
    if (entry.data.empty()) {
      if (destination != nullptr) *destination = 0;
      return 0;
    }
    if (destination == nullptr) return kNoOneFragmentTarget;
    return make_record_block(entry.data, *destination);
  }
  return gathers_from(entry.fragment) ? deliver_gathered(cb, entry, destination)
                                      : kDeliveryFromMiddle;
}

int view_record(ControlBlock& cb, const EntryView& entry,
                std::unique_ptr<uint8_t[]>& gathered,
                std::span<const uint8_t>& data) {
  data = {};
  if (entry.fragment == format::kOnlyFragment) {
    data = entry.data;
    return 0;
  }
  if (!gathers_from(entry.fragment)) return kDeliveryFromMiddle;
  if (!gathered) {
    gathered.reset(new (std::nothrow) uint8_t[format::kAssemblySize]);
    if (!gathered) return kOrdOutOfMemory;
  }
  return gather(cb, entry,
                std::span<uint8_t>(gathered.get(), format::kAssemblySize),
                data);
}

}  // namespace recmgr::engine
