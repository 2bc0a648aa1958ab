// recmgr/format/header.cc - encoding, decoding and checking of the map file's
// header. Part of the format layer.
#include "recmgr/format/header.h"

#include <algorithm>
#include <cstring>

#include "recmgr/codes/corruption.h"
#include "recmgr/format/byte_order.h"

namespace recmgr::format {

// Only the first kHeaderSize bytes of `out` are written. The signature and notes go in as raw
// bytes, the numbers little-endian. The && chain stops at the first store that does not fit, but
// the notes are copied either way, and the result reports whether every store fitted.
bool encode_header(const HeaderFields& f, std::span<uint8_t> out) {
  if (out.size() < kHeaderSize) return false;
  std::span<uint8_t> h = out.first(kHeaderSize);
  std::copy(f.signature.begin(), f.signature.end(),
            h.begin() + kSignatureOffset);
  bool ok = store_u32(h, kChangeCountOffset, f.changeCount) &&
            store_u16(h, kPageSizeOffset, f.pageSize) &&
            store_u16(h, kPageCountOffset, f.pageCount) &&
            store_u16(h, kReserved16Offset, f.reserved16) &&
            store_u16(h, kReserved18Offset, f.reserved18) &&
            store_u32(h, kMapOffsetOffset, f.mapOffset) &&
            store_u32(h, kReserved24Offset, f.reserved24) &&
            store_u16(h, kKeySlotSizeOffset, f.keySlotSize) &&
            store_u16(h, kInitialPagesOffset, f.initialPages) &&
            store_u16(h, kGrowthPagesOffset, f.growthPages) &&
            store_u16(h, kFreePagesOffset, f.freePages) &&
            store_u32(h, kKeyCountOffset, f.keyCount) &&
            store_i16(h, kNotesUsedOffset, f.notesUsed) &&
            store_i16(h, kNotesCapacityOffset, f.notesCapacity) &&
            store_u32(h, kModificationCountOffset, f.modificationCount) &&
            store_u32(h, kWriteStampOffset, f.writeStamp) &&
            store_u32(h, kRecordCountOffset, f.recordCount);
  std::copy(f.notes.begin(), f.notes.end(), h.begin() + kNotesOffset);
  return ok;
}

// Fields are gathered in a local copy and assigned at the end, so `fields` is untouched on short
// input. Nothing is validated here; check_header does that on the raw bytes.
bool decode_header(std::span<const uint8_t> in, HeaderFields& fields) {
  if (in.size() < kHeaderSize) return false;
  std::span<const uint8_t> h = in.first(kHeaderSize);
  HeaderFields f;
  std::copy_n(h.begin() + kSignatureOffset, kSignatureSize,
              f.signature.begin());
  f.changeCount = load_u32(h, kChangeCountOffset);
  f.pageSize = load_u16(h, kPageSizeOffset);
  f.pageCount = load_u16(h, kPageCountOffset);
  f.reserved16 = load_u16(h, kReserved16Offset);
  f.reserved18 = load_u16(h, kReserved18Offset);
  f.mapOffset = load_u32(h, kMapOffsetOffset);
  f.reserved24 = load_u32(h, kReserved24Offset);
  f.keySlotSize = load_u16(h, kKeySlotSizeOffset);
  f.initialPages = load_u16(h, kInitialPagesOffset);
  f.growthPages = load_u16(h, kGrowthPagesOffset);
  f.freePages = load_u16(h, kFreePagesOffset);
  f.keyCount = load_u32(h, kKeyCountOffset);
  f.notesUsed = load_i16(h, kNotesUsedOffset);
  f.notesCapacity = load_i16(h, kNotesCapacityOffset);
  std::copy_n(h.begin() + kNotesOffset, kNotesSize, f.notes.begin());
  f.modificationCount = load_u32(h, kModificationCountOffset);
  f.writeStamp = load_u32(h, kWriteStampOffset);
  f.recordCount = load_u32(h, kRecordCountOffset);
  fields = f;
  return true;
}

// A slot holds a 2-byte fragment number and a NUL besides the key, hence + 3. The sum is taken in
// int and capped: key length 20 gives 23, 300 gives 255. One page is counted in pageCount, so the
// rest of the initial pages start free. Fields not set here keep the HeaderFields defaults.
HeaderFields new_header(uint16_t page_size, uint16_t key_length,
                        uint16_t initial_pages, uint16_t growth_pages) {
  HeaderFields f;
  std::memcpy(f.signature.data(), kSignatureCurrent, kSignatureSize);
  f.pageSize = page_size;
  f.pageCount = 1;
  f.mapOffset = kMapOffset;
  f.keySlotSize = static_cast<uint16_t>(std::min(key_length + 3, 255));
  f.initialPages = initial_pages;
  f.growthPages = growth_pages;
  f.freePages = static_cast<uint16_t>(initial_pages - 1);
  f.notesUsed = 1;
  f.notesCapacity = kNotesCapacity;
  return f;
}

namespace {

// Either the current or the older signature is accepted.
bool signature_accepted(std::span<const uint8_t> h) {
  const auto sig = h.subspan(kSignatureOffset, kSignatureSize);
  return std::equal(sig.begin(), sig.end(), kSignatureCurrent) ||
         std::equal(sig.begin(), sig.end(), kSignatureOlder);
}

// Walks the notes entries (name length, name, value length, value) and
// reports whether the terminating 0 byte lies at `used` - 1, every entry
// before it. REQUIRES: 1 <= used <= notes.size().
bool notes_walk_ends_at(std::span<const uint8_t> notes, std::size_t used) {
  // For notes 3 'a' 'b' 'c' 1 'x' 0 with used 7: the name moves pos to 4 and the value to 6, where
  // a 0 length ends the walk. It succeeds because 6 equals used - 1.
  std::size_t pos = 0;
  while (pos < used) {
    const std::size_t name_length = notes[pos];
    if (name_length == 0) return pos == used - 1;
    pos += 1 + name_length;
    // A name that reaches `used` leaves no room for its value length. A value that overruns ends
    // the loop and fails at the final return.
    if (pos >= used) return false;
    pos += 1 + notes[pos];
  }
  return false;
}

// Invariants 2 to 5: the numbers that size the pages and the page map.
int check_page_fields(std::span<const uint8_t> h, uint64_t map_file_size) {
  const uint16_t page_size = load_u16(h, kPageSizeOffset);
  if (page_size < kMinPageSize || page_size > kMaxPageSize) {
    return corruption(kHeaderBadPageSize);
  }
  // pageCount is widened to 32 bits, so adding freePages cannot wrap: at most 65535 + 65535.
  const uint32_t page_count = load_u16(h, kPageCountOffset);
  if (page_count == 0) return corruption(kHeaderNoPages);
  if (load_u16(h, kInitialPagesOffset) == 0) {
    return corruption(kHeaderNoInitialPages);
  }
  if (load_u16(h, kGrowthPagesOffset) == 0) {
    return corruption(kHeaderNoGrowthPages);
  }
  const uint32_t slots = page_count + load_u16(h, kFreePagesOffset);
  if (slots > kMaxPageSlots) return corruption(kHeaderTooManySlots);
  // The sum is taken in 64 bits to avoid overflow. With map offset 100 and 10 slots of 4 bytes,
  // the map ends at 140, and a map file shorter than that is refused.
  const uint64_t map_end =
      uint64_t{load_u32(h, kMapOffsetOffset)} + uint64_t{slots} * 4;
  if (map_end > map_file_size) return corruption(kHeaderMapFileShort);
  return kHeaderSound;
}

// Invariants 6 to 8.
int check_slot_and_notes(std::span<const uint8_t> h) {
  const uint16_t key_slot_size = load_u16(h, kKeySlotSizeOffset);
  if (key_slot_size < kMinKeySlotSize || key_slot_size > kMaxKeySlotSize) {
    return corruption(kHeaderBadKeySlotSize);
  }
  const int16_t used = load_i16(h, kNotesUsedOffset);
  const int16_t capacity = load_i16(h, kNotesCapacityOffset);
  // used is tested to be at least 1 before the walk, which requires it.
  if (used < 1 || used > capacity || capacity > kNotesCapacity) {
    return corruption(kHeaderBadNotesCounts);
  }
  if (!notes_walk_ends_at(h.subspan(kNotesOffset, kNotesSize),
                          static_cast<std::size_t>(used))) {
    return corruption(kHeaderBadNotesWalk);
  }
  return kHeaderSound;
}

}  // namespace

int check_header(std::span<const uint8_t> header, uint64_t map_file_size) {
  // Checks run from size to signature, page fields, then slot and notes. The first fault found is
  // the one returned, and a non-zero result means a fault.
  if (header.size() < kHeaderSize) return corruption(kHeaderTooShort);
  const auto h = header.first(kHeaderSize);
  if (!signature_accepted(h)) return corruption(kHeaderBadSignature);
  if (int fault = check_page_fields(h, map_file_size); fault != 0) {
    return fault;
  }
  return check_slot_and_notes(h);
}

// True when the notes capacity exceeds kNotesCapacity, which check_slot_and_notes refuses, while
// the used count still fits within it.
bool header_needs_upgrade(std::span<const uint8_t> header) {
  return load_i16(header, kNotesCapacityOffset) > kNotesCapacity &&
         load_i16(header, kNotesUsedOffset) <= kNotesCapacity;
}

}  // namespace recmgr::format
