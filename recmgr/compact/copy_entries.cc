// recmgr/compact/copy_entries.cc - the walk that copies every entry. Part
// of the compaction.
#include "recmgr/compact/copy_entries.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/cursor.h"
#include "recmgr/engine/deliver_record.h"
#include "recmgr/engine/insert.h"
#include "recmgr/engine/page.h"
#include "recmgr/engine/split.h"
#include "recmgr/format/page_format.h"

namespace recmgr::compact {

namespace {

// The key of the entry at the walk's cursor, kept while the page buffer
// moves on to the record's later fragments.
class KeyCopy {
 public:
  explicit KeyCopy(std::span<const uint8_t> key) : size_(key.size()) {
    std::copy(key.begin(), key.end(), bytes_.begin());
  }
  std::span<const uint8_t> bytes() const {
    return std::span<const uint8_t>(bytes_).first(size_);
  }

 private:
  std::array<uint8_t, format::kMaxKeyLength> bytes_{};
  std::size_t size_;
};

// Copies the record whose first fragment `entry` is.
int copy_record(files::ControlBlock& from, files::ControlBlock& to,
                const engine::EntryView& entry,
                std::unique_ptr<uint8_t[]>& gathered,
                engine::PageScratch& scratch) {
  if (!engine::starts_record(entry.fragment)) return kFragmentChainBroken;
  const KeyCopy key(entry.key);
  std::span<const uint8_t> data;
  if (const int rc = engine::view_record(from, entry, gathered, data);
      rc != 0) {
    return rc;
  }
  return engine::insert_fragments(to, key.bytes(), data, format::kFirstFragment,
                                  &scratch);
}

}  // namespace

int copy_entries(files::ControlBlock& from, files::ControlBlock& to) {
  engine::PageScratch scratch;
  if (const int rc = scratch.make(engine::page_size(to)); rc != 0) return rc;
  std::unique_ptr<uint8_t[]> gathered;
  engine::goto_first(from);
  if (from.lastError != 0) return from.lastError;
  for (auto entry = engine::next_entry(from); entry;
       entry = engine::next_entry(from)) {
    if (const int rc = copy_record(from, to, *entry, gathered, scratch);
        rc != 0) {
      return rc;
    }
  }
  // The walk ends quietly at the last entry; a failed step leaves its code.
  return from.lastError;
}

}  // namespace recmgr::compact
