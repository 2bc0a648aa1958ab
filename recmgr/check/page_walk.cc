// recmgr/check/page_walk.cc - walking the entries of a data page image.
// Part of the structural checker.
#include "recmgr/check/page_walk.h"

#include "recmgr/engine/page_format.h"
#include "recmgr/files/byte_order.h"

namespace recmgr::check {

namespace fmt = recmgr::engine;

std::string walk_page(std::span<const uint8_t> page,
                      std::vector<PageEntry>& entries) {
  entries.clear();
  const std::size_t size = page.size();
  const std::size_t most = fmt::max_entry_length(size);
  std::size_t at = fmt::kFirstEntryOffset;
  for (;;) {
    if (!files::fits(size, at, 2)) return "entries run past the page's end";
    const std::size_t length =
        files::load_u16(page, at + fmt::kEntryLengthOffset);
    if (length == 0) break;
    const std::string here = "entry at offset " + std::to_string(at);
    if (length < fmt::kMinEntryLength || length > most) {
      return here + " has length " + std::to_string(length);
    }
    if (!files::fits(size, at, length)) return here + " runs past the end";
    const std::size_t key_length = page[at + fmt::kEntryKeyLengthOffset];
    if (key_length == 0 || fmt::kEntryHeaderSize + key_length > length) {
      return here + " has key length " + std::to_string(key_length);
    }
    const std::size_t data_at = at + fmt::kEntryKeyOffset + key_length;
    entries.push_back({at, files::load_i16(page, at + fmt::kEntryFragmentOffset),
                       page.subspan(at + fmt::kEntryKeyOffset, key_length),
                       page.subspan(data_at, at + length - data_at)});
    at += length;
  }
  const std::size_t used = page_used_length(page);
  if (used < fmt::kEmptyPageUsed || used > size ||
      at != used - fmt::kTerminatorFromEnd) {
    return "usedLength " + std::to_string(used) + " but the terminator at " +
           std::to_string(at);
  }
  return {};
}

uint16_t page_used_length(std::span<const uint8_t> page) {
  return files::load_u16(page, fmt::kUsedLengthOffset);
}

}  // namespace recmgr::check
