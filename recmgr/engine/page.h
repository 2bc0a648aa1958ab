// recmgr/engine/page.h - reading and changing one data page image: entries,
// walking, gaps, fragment numbering and the structural checks. Part of the
// page engine; layout numbers come from page_format.h only.
#ifndef ORDX_RECMGR_ENGINE_PAGE_H
#define ORDX_RECMGR_ENGINE_PAGE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "recmgr/format/byte_order.h"
#include "recmgr/format/page_format.h"

namespace recmgr::engine {

// One entry of a page image. The spans point into the image and stay valid
// only as long as the image is unchanged.
struct EntryView {
  uint16_t offset = 0;  // where the entry starts in its page
  uint16_t length = 0;  // entryLength, header included
  int16_t fragment = 0;
  std::span<const uint8_t> key;
  std::span<const uint8_t> data;
};

// True for the fragment numbers that start a record (-1 and 1).
constexpr bool starts_record(int16_t fragment) {
  return fragment == format::kOnlyFragment ||
         fragment == format::kFirstFragment;
}

// True for the fragment numbers that end a record (all negative ones).
constexpr bool ends_record(int16_t fragment) { return fragment < 0; }

// The fragment number of the `index`-th fragment (from 1) of a record;
// `last` when it is the record's final fragment.
constexpr int16_t fragment_number(int16_t index, bool last) {
  return last ? static_cast<int16_t>(-index) : index;
}

// The most data bytes one fragment under a key of `key_length` bytes can
// carry in a page of `page_size` bytes; 0 when none fit.
constexpr std::size_t max_fragment_data(std::size_t page_size,
                                        std::size_t key_length) {
  const std::size_t most = format::max_entry_length(page_size);
  return most > key_length + format::kEntryHeaderSize
             ? most - key_length - format::kEntryHeaderSize
             : 0;
}

// usedLength (0 when the page is too short to hold it).
uint16_t used_length(std::span<const uint8_t> page);

// Stores usedLength. REQUIRES: the page holds at least 4 bytes.
void set_used_length(std::span<uint8_t> page, uint16_t used);

// The page stamp at usedLength - 4, or 0 when it would lie outside the page.
uint32_t page_stamp(std::span<const uint8_t> page);

// Stores the page stamp at usedLength - 4. Returns false and writes nothing
// when that place does not lie inside the page.
[[nodiscard]] bool set_page_stamp(std::span<uint8_t> page, uint32_t stamp);

// The entry at `offset`, or none when a terminator stands there (length
// word 0) or when the entry would not lie wholly inside the page with a key
// of 1 or more bytes. Never reads outside `page`. Inline: every walk and
// search over a page steps through it.
inline std::optional<EntryView> entry_at(std::span<const uint8_t> page,
                                         std::size_t offset) {
  if (!format::fits(page.size(), offset, format::kEntryHeaderSize))
    return std::nullopt;
  const std::size_t length =
      format::load_u16(page, offset + format::kEntryLengthOffset);
  const std::size_t key_length = page[offset + format::kEntryKeyLengthOffset];
  if (length < format::kEntryHeaderSize + key_length || key_length == 0 ||
      !format::fits(page.size(), offset, length)) {
    return std::nullopt;
  }
  EntryView entry;
  entry.offset = static_cast<uint16_t>(offset);
  entry.length = static_cast<uint16_t>(length);
  entry.fragment =
      format::load_i16(page, offset + format::kEntryFragmentOffset);
  entry.key = page.subspan(offset + format::kEntryKeyOffset, key_length);
  entry.data = page.subspan(offset + format::kEntryKeyOffset + key_length,
                            length - format::kEntryHeaderSize - key_length);
  return entry;
}

// The page's first entry, or none for a page without entries (usedLength 10
// or less): the bytes after an empty page's terminator are its stamp.
std::optional<EntryView> first_entry(std::span<const uint8_t> page);

// The offset where the walk from offset 4 meets a terminator (or the first
// place it cannot go on from).
std::size_t terminator_offset(std::span<const uint8_t> page);

// The offset of the last entry that starts before `offset`, walking from
// offset 4; 0 when no entry starts before it.
std::size_t entry_before(std::span<const uint8_t> page, std::size_t offset);

// The offset of the page's last entry; 4 for a page without entries.
std::size_t last_entry_offset(std::span<const uint8_t> page);

// Opens a gap of `length` bytes at `at`: the bytes from `at` to usedLength
// (entries, terminator, stamp) move up and usedLength grows by `length`.
// Returns false and changes nothing when `at` does not lie between 4 and
// usedLength - 6 or the page has no room.
[[nodiscard]] bool open_gap(std::span<uint8_t> page, std::size_t at,
                            std::size_t length);

// Closes the `length` bytes at `at`: the bytes after them move down,
// usedLength shrinks by `length` and the freed tail is zeroed. Returns false
// and changes nothing when the bytes do not lie before the terminator.
[[nodiscard]] bool close_gap(std::span<uint8_t> page, std::size_t at,
                             std::size_t length);

// Writes an entry of 5 + key + data bytes at `at` (into an opened gap).
// Returns false and writes nothing when it would not fit the page or the
// key is empty or longer than 255 bytes.
[[nodiscard]] bool put_entry(std::span<uint8_t> page, std::size_t at,
                             int16_t fragment, std::span<const uint8_t> key,
                             std::span<const uint8_t> data);

// The check of a page read from disk: walks the entries from offset 4 and
// returns the first PageFault among codes 1, 2, 3 and 5, then 8 for a
// reserved word that is not 0, or 0. The order of the first entry, which
// searches lean on, is confirmed where they do (page_head.h). The page size
// is the span's size. Never reads outside `page`. Failures return through
// recmgr::corruption.
[[nodiscard]] int validate_page(std::span<const uint8_t> page);

// validate_page, then every other invariant of page_format.h: key order,
// fragment numbering inside the page, zero free area. Returns 0 or the
// first PageFault found.
[[nodiscard]] int check_page(std::span<const uint8_t> page);

// The rule between an entry and the one after it (invariant 3), within a
// page or from the last entry of one page to the first of the next: 0,
// kPageFragmentsBad when `before` does not end its record and `entry` is
// not its next fragment, or when `before` ends one and `entry` does not
// start one; kPageKeyOrderBad when `entry` starts a record under a key not
// above `before`'s. Reports nothing through corruption: the caller does.
int entry_order_fault(const EntryView& before, const EntryView& entry);

// Whether `entry`'s key may follow `before`'s in key order: above it, or
// equal to it on a fragment that does not start a record. The fragment
// numbers are left to entry_order_fault and to the delivery of records.
bool key_follows(const EntryView& before, const EntryView& entry);

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_PAGE_H
