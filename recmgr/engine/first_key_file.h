// recmgr/engine/first_key_file.h - the first-key file (.OXF) as the engine
// uses it: one slot per physical page recording the page's first entry.
// Part of the page engine; the slot format is recmgr/files/
// first_key_format.h.
//
// indexFile and indexPath together say what the dataset has:
//   indexFile != 0                 the file is open and kept current;
//   indexFile == 0, indexPath ""   the dataset works without one;
//   indexFile == 0, indexPath set  a file exists that could not be opened
//                                  nor removed: it would go stale, so every
//                                  write of a first key is refused with 13.
#ifndef ORDX_RECMGR_ENGINE_FIRST_KEY_FILE_H
#define ORDX_RECMGR_ENGINE_FIRST_KEY_FILE_H

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "recmgr/engine/page.h"
#include "recmgr/files/control_block.h"
#include "recmgr/format/first_key_format.h"
#include "recmgr/format/header_format.h"

namespace recmgr::engine {

// 13 when a first-key file exists but is neither open nor removable (see
// above), so that nothing may change the dataset's first keys; else 0.
[[nodiscard]] int first_key_file_blocks_writes(const files::ControlBlock& cb);

// Writes the slot of physical page `page` from the page image: the first
// entry's fragment number and key (cut to keySlotSize - 3 bytes), or all
// zeros for a page without entries. Returns 0 (also when there is no
// first-key file), 13 (see first_key_file_blocks_writes), 14 when the seek
// or write fails, 1014 for page 0, 8 for a keySlotSize outside 4 to 258.
[[nodiscard]] int write_first_key_record(files::ControlBlock& cb,
                                         std::span<const uint8_t> image,
                                         uint32_t page);

// One slot as read from the file, with a 0 byte after it.
struct SlotBuffer {
  std::array<uint8_t, format::kMaxKeySlotSize + 1> bytes{};
  format::FirstKeySlot slot;
};

// True when the keySlotSize bytes of `slot` are those that
// write_first_key_record writes for `first` (a page's first entry, or
// none), zero fill included.
bool slot_records_entry(const files::ControlBlock& cb,
                        std::span<const uint8_t> slot,
                        const std::optional<EntryView>& first);

// Reads the slot of physical page `page` into `out`; bytes past the end of
// the file read as zeros. Returns 0, 14 for a failed seek or read, 1014 for
// page 0, 8 for a keySlotSize outside 4 to 258. REQUIRES: indexFile is open.
[[nodiscard]] int read_first_key_record(files::ControlBlock& cb, uint32_t page,
                                        SlotBuffer& out);

// When firstKeysStale is set, rewrites the slot of every page in use from
// the page itself (through the pager, within the current call) and sets
// `rewritten`; the caller clears the flag once the call is kept. A page
// that fails validate_page, or whose first or last entry is out of order
// with the pages with entries beside it, keeps its slot: damage is never
// copied into the file that would vouch for it. Does nothing without a
// first-key file or when the dataset is read-only.
// Returns 0, or the code of a failed page read (14, 1014) or slot write.
// REQUIRES: `cb` is attached and its buffered page written back.
[[nodiscard]] int mend_first_keys(files::ControlBlock& cb, bool& rewritten);

// Makes a new first-key file of initialPages zero slots for the current
// keySlotSize, dropping the first-key cache, and reopens it when it was
// open. Returns 0; 13 when the file cannot be created (indexFile 0), or
// when the reopen fails and the new file cannot be removed either; 14 when
// a write fails. A file that cannot be reopened is removed and the dataset
// goes on without one (indexPath emptied).
// REQUIRES: `cb` is attached; indexPath names the file.
[[nodiscard]] int rebuild_first_key_file(files::ControlBlock& cb);

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_FIRST_KEY_FILE_H
