// recmgr/engine/page.cc - entries, walks, gaps and the page checks over one
// page image. Part of the page engine.
#include "recmgr/engine/page.h"

#include <algorithm>
#include <cstring>

#include "recmgr/codes/corruption.h"
#include "recmgr/engine/entry_order.h"
#include "recmgr/format/byte_order.h"

namespace recmgr::engine {

using format::fits;
using format::load_u16;
using format::load_u32;
using format::store_i16;
using format::store_u16;
using format::store_u32;

// The two-byte word at kUsedLengthOffset counts the page's bytes in use, header, entries,
// terminator and stamp included.
uint16_t used_length(std::span<const uint8_t> page) {
  return load_u16(page, format::kUsedLengthOffset);
}

void set_used_length(std::span<uint8_t> page, uint16_t used) {
  (void)store_u16(page, format::kUsedLengthOffset, used);
}

// The stamp is the last four bytes of the used area. An empty page has usedLength 10, so its
// terminator sits at 4 and its stamp at 6 to 9; a smaller usedLength leaves no room for one, and 0
// is returned.
uint32_t page_stamp(std::span<const uint8_t> page) {
  const std::size_t used = used_length(page);
  if (used < format::kEmptyPageUsed) return 0;
  return load_u32(page, used - format::kStampFromEnd);
}

bool set_page_stamp(std::span<uint8_t> page, uint32_t stamp) {
  const std::size_t used = used_length(page);
  if (used < format::kEmptyPageUsed) return false;
  return store_u32(page, used - format::kStampFromEnd, stamp);
}

// A page whose usedLength is exactly 10 holds only the terminator and stamp, so offset 4 is not
// read as an entry.
std::optional<EntryView> first_entry(std::span<const uint8_t> page) {
  if (used_length(page) <= format::kEmptyPageUsed) return std::nullopt;
  return entry_at(page, format::kFirstEntryOffset);
}

// The walk ends at a length word of 0 or at any entry entry_at refuses, so on a damaged page this
// may not be the real terminator.
std::size_t terminator_offset(std::span<const uint8_t> page) {
  std::size_t offset = format::kFirstEntryOffset;
  while (const auto entry = entry_at(page, offset)) offset += entry->length;
  return offset;
}

// 0 can serve as "none" because no entry starts before offset 4.
std::size_t entry_before(std::span<const uint8_t> page, std::size_t offset) {
  std::size_t before = 0;
  std::size_t at = format::kFirstEntryOffset;
  while (at < offset) {
    const auto entry = entry_at(page, at);
    if (!entry) break;
    before = at;
    at += entry->length;
  }
  return before;
}

// The walk is bounded by usedLength, so bytes past the terminator are never read as entries.
std::size_t last_entry_offset(std::span<const uint8_t> page) {
  const std::size_t used = used_length(page);
  std::size_t last = format::kFirstEntryOffset;
  std::size_t at = format::kFirstEntryOffset;
  while (at < used) {
    const auto entry = entry_at(page, at);
    if (!entry) break;
    last = at;
    at += entry->length;
  }
  return last;
}

namespace {

// usedLength when it describes a page that fits the span, else 0.
std::size_t sound_used_length(std::span<const uint8_t> page) {
  // 0 works as the failure value since any sound usedLength is at least 10.
  const std::size_t used = used_length(page);
  return (used >= format::kEmptyPageUsed && used <= page.size()) ? used : 0;
}

}  // namespace

// `at` may equal usedLength - 6, the terminator itself, so a gap can open after the last entry.
// Example: usedLength 10, at 4, length 20 moves the terminator and stamp from 4..9 to 24..29,
// zeroes 4..23 and makes usedLength 30.
bool open_gap(std::span<uint8_t> page, std::size_t at, std::size_t length) {
  const std::size_t used = sound_used_length(page);
  if (used == 0 || at < format::kFirstEntryOffset ||
      at > used - format::kTerminatorFromEnd || length > page.size() - used) {
    return false;
  }
  uint8_t* base = page.data();
  std::memmove(base + at + length, base + at, used - at);
  std::memset(base + at, 0, length);
  set_used_length(page, static_cast<uint16_t>(used + length));
  return true;
}

// The length limit keeps the terminator and stamp out of the closed bytes. Zeroing the freed tail
// keeps the free area at 0, as check_page demands.
bool close_gap(std::span<uint8_t> page, std::size_t at, std::size_t length) {
  const std::size_t used = sound_used_length(page);
  if (used == 0 || at < format::kFirstEntryOffset ||
      at > used - format::kTerminatorFromEnd ||
      length > used - format::kTerminatorFromEnd - at) {
    return false;
  }
  uint8_t* base = page.data();
  std::memmove(base + at, base + at + length, used - at - length);
  std::memset(base + used - length, 0, length);
  set_used_length(page, static_cast<uint16_t>(used - length));
  return true;
}

// usedLength is not touched here: the caller must first open a gap of exactly 5 + key + data bytes
// at `at`.
bool put_entry(std::span<uint8_t> page, std::size_t at, int16_t fragment,
               std::span<const uint8_t> key, std::span<const uint8_t> data) {
  const std::size_t length =
      format::kEntryHeaderSize + key.size() + data.size();
  if (key.size() < format::kMinKeyLength ||
      key.size() > format::kMaxKeyLength || length > UINT16_MAX ||
      !fits(page.size(), at, length)) {
    return false;
  }
  (void)store_u16(page, at + format::kEntryLengthOffset,
                  static_cast<uint16_t>(length));
  (void)store_i16(page, at + format::kEntryFragmentOffset, fragment);
  page[at + format::kEntryKeyLengthOffset] = static_cast<uint8_t>(key.size());
  std::copy(key.begin(), key.end(),
            page.begin() + at + format::kEntryKeyOffset);
  std::copy(data.begin(), data.end(),
            page.begin() + at + format::kEntryKeyOffset + key.size());
  return true;
}

// Entries are walked by their length words until one reads 0. Only the two-byte length word is
// known to fit at first, so the key-length byte is bounds-checked before it is read.
int validate_page(std::span<const uint8_t> page) {
  const std::size_t size = page.size();
  const std::size_t most = format::max_entry_length(size);
  std::size_t at = format::kFirstEntryOffset;
  for (;;) {
    if (!fits(size, at, 2)) return corruption(format::kPageEntryPastEnd);
    const std::size_t length = load_u16(page, at + format::kEntryLengthOffset);
    if (length == 0) break;
    if (length < format::kMinEntryLength || length > most) {
      return corruption(format::kPageEntryLengthBad);
    }
    const std::size_t key_at = at + format::kEntryKeyLengthOffset;
    if (key_at < size && page[key_at] == 0) {
      return corruption(format::kPageKeyLengthBad);
    }
    if (!fits(size, at, length)) return corruption(format::kPageEntryPastEnd);
    if (format::kEntryHeaderSize + page[key_at] > length) {
      return corruption(format::kPageKeyLengthBad);
    }
    at += length;
  }
  // The terminator must sit six bytes before usedLength. Example: one 20-byte entry at 4 puts the
  // terminator at 24, so usedLength must be 30.
  const std::size_t used = used_length(page);
  if (used < format::kEmptyPageUsed || used > size ||
      at != used - format::kTerminatorFromEnd) {
    return corruption(format::kPageUsedLengthBad);
  }
  // The head claims the reserved word is 0: a page that says otherwise is
  // not one the engine wrote.
  if (load_u16(page, format::kPageReservedOffset) != 0) {
    return corruption(format::kPageFreeAreaDirty);
  }
  return format::kPageSound;
}

// Inside a record the next entry carries the same key and the following fragment number. Example:
// after fragment 2 only 3, or -3 when it is the last, may come.
int entry_order_fault(const EntryView& before, const EntryView& entry) {
  const int c = compare_keys(before.key, entry.key);
  if (!ends_record(before.fragment)) {
    const int next = before.fragment + 1;
    if (c != 0 || (entry.fragment != next && entry.fragment != -next)) {
      return format::kPageFragmentsBad;
    }
    return format::kPageSound;
  }
  // After a record ends, the next entry must start a record (1 or -1) under a strictly greater
  // key.
  if (!starts_record(entry.fragment)) return format::kPageFragmentsBad;
  return c >= 0 ? format::kPageKeyOrderBad : format::kPageSound;
}

bool key_follows(const EntryView& before, const EntryView& entry) {
  const int c = compare_keys(before.key, entry.key);
  return c < 0 || (c == 0 && !starts_record(entry.fragment));
}

int check_page(std::span<const uint8_t> page) {
  if (const int fault = validate_page(page); fault != format::kPageSound) {
    return fault;
  }
  std::optional<EntryView> before;
  for (auto entry = entry_at(page, format::kFirstEntryOffset); entry;
       entry = entry_at(page, entry->offset + entry->length)) {
    // Fragment numbers start at 1 or -1, so 0 is never a valid fragment.
    if (entry->fragment == 0) return corruption(format::kPageFragmentsBad);
    if (before) {
      if (const int fault = entry_order_fault(*before, *entry);
          fault != format::kPageSound) {
        return corruption(fault);
      }
    }
    before = entry;
  }
  // Every byte from usedLength to the end of the span, past the stamp, must be 0.
  const auto tail = page.subspan(used_length(page));
  if (std::any_of(tail.begin(), tail.end(), [](uint8_t b) { return b; })) {
    return corruption(format::kPageFreeAreaDirty);
  }
  return format::kPageSound;
}

}  // namespace recmgr::engine
