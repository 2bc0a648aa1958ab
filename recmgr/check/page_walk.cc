// recmgr/check/page_walk.cc - walking the entries of a data page image.
// Part of the structural checker.
#include "recmgr/check/page_walk.h"

#include "recmgr/format/byte_order.h"
#include "recmgr/format/page_format.h"

namespace recmgr::check {

// walk_page reads entries from kFirstEntryOffset, each led by a u16 length, until a zero length
// ends them. Each length must lie between kMinEntryLength and max_entry_length of the page size
// and fit the page. Each key length must be nonzero and fit the entry. Offset, fragment and key
// and data spans into the image are recorded. After the end, usedLength must be at least
// kEmptyPageUsed and at most the page size, and the zero length must sit at usedLength -
// kTerminatorFromEnd.
std::string walk_page(std::span<const uint8_t> page,
                      std::vector<PageEntry>& entries) {
  entries.clear();
  const std::size_t size = page.size();
  const std::size_t most = format::max_entry_length(size);
  std::size_t at = format::kFirstEntryOffset;
  for (;;) {
    if (!format::fits(size, at, 2)) return "entries run past the page's end";
    const std::size_t length =
        format::load_u16(page, at + format::kEntryLengthOffset);
    if (length == 0) break;
    const std::string here = "entry at offset " + std::to_string(at);
    if (length < format::kMinEntryLength || length > most) {
      return here + " has length " + std::to_string(length);
    }
    if (!format::fits(size, at, length)) return here + " runs past the end";
    const std::size_t key_length = page[at + format::kEntryKeyLengthOffset];
    if (key_length == 0 || format::kEntryHeaderSize + key_length > length) {
      return here + " has key length " + std::to_string(key_length);
    }
    const std::size_t data_at = at + format::kEntryKeyOffset + key_length;
    entries.push_back(
        {at, format::load_i16(page, at + format::kEntryFragmentOffset),
         page.subspan(at + format::kEntryKeyOffset, key_length),
         page.subspan(data_at, at + length - data_at)});
    at += length;
  }
  const std::size_t used = page_used_length(page);
  if (used < format::kEmptyPageUsed || used > size ||
      at != used - format::kTerminatorFromEnd) {
    return "usedLength " + std::to_string(used) + " but the terminator at " +
           std::to_string(at);
  }
  return {};
}

uint16_t page_used_length(std::span<const uint8_t> page) {
  return format::load_u16(page, format::kUsedLengthOffset);
}

}  // namespace recmgr::check
