// recmgr/lifecycle/open_checks.cc - the header read and checked at
// open, the mends of older headers, and the first-page check. Part of the
// dataset lifecycle.
#include "recmgr/lifecycle/open_checks.h"

#include <algorithm>
#include <array>
#include <span>

#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/cursor.h"
#include "recmgr/engine/entry_order.h"
#include "recmgr/engine/first_key_file.h"
#include "recmgr/engine/page.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header.h"
#include "recmgr/format/page_format.h"
#include "recmgr/layout/key_descriptor.h"
#include "recmgr/pager/pager.h"

namespace recmgr::lifecycle {

namespace {

using files::ControlBlock;

// The first-page check's codes: kFirstPageCheckBase + step.
constexpr int kDataSeekFailed = kFirstPageCheckBase + 1;
constexpr int kDataReadShort = kFirstPageCheckBase + 2;
constexpr int kUsedLengthBad = kFirstPageCheckBase + 3;
constexpr int kSlotSeekFailed = kFirstPageCheckBase + 4;
constexpr int kSlotReadShort = kFirstPageCheckBase + 5;

// The probe holds the first entry's header and the longest key.
static_assert(kFirstPageProbeBytes >= format::kFirstEntryOffset +
                                          format::kEntryKeyOffset +
                                          format::kMaxKeyLength);

// Counts the records stored: entries that start a record under a key with
// the primary tag. The cursor is left as an open leaves it (none).
int count_records(ControlBlock& cb, uint32_t& records) {
  records = 0;
  engine::goto_first(cb);
  while (cb.lastError == 0) {
    const auto entry = engine::next_entry(cb);
    if (!entry) break;
    if (engine::starts_record(entry->fragment) && !entry->key.empty() &&
        entry->key[0] == layout::kPrimaryKeyTag) {
      ++records;
    }
  }
  cb.cursorOffset = 0;
  cb.cursorBetween = 1;
  return cb.lastError;
}

// Reads first-key slot 1 into `slot`. Returns 0, 1004, or 1005 when the
// file is shorter than one slot.
int read_slot_one(ControlBlock& cb, std::span<uint8_t> slot) {
  const int64_t got = pager::read(cb, format::FileKind::kFirstKey, 0, slot);
  if (got < 0) return kSlotSeekFailed;
  return got == static_cast<int64_t>(slot.size()) ? 0 : kSlotReadShort;
}

}  // namespace

int read_checked_header(ControlBlock& cb, bool& upgrade) {
  upgrade = false;
  const auto header = engine::header_bytes(cb);
  if (pager::read(cb, format::FileKind::kMap, 0, header) !=
      static_cast<int64_t>(format::kHeaderSize)) {
    return kOrdDiskError;
  }
  upgrade = format::header_needs_upgrade(header);
  if (upgrade) {
    (void)format::store_i16(header, format::kNotesCapacityOffset,
                            format::kNotesCapacity);
  }
  const int64_t size = pager::length(cb, format::FileKind::kMap);
  if (size < 0) return kOrdDiskError;
  if (format::check_header(header, static_cast<uint64_t>(size)) != 0) {
    return kOrdBadFile;
  }
  return 0;
}

int mend_header(ControlBlock& cb, bool upgrade) {
  const auto header = engine::header_bytes(cb);
  if (upgrade) {
    uint32_t records = 0;
    if (const int rc = count_records(cb, records); rc != 0) return rc;
    (void)format::store_u32(header, format::kRecordCountOffset, records);
    cb.headerDirty = 1;
  }
  if (format::load_u32(header, format::kMapOffsetOffset) !=
      format::kMapOffset) {
    (void)format::store_u32(header, format::kMapOffsetOffset,
                            format::kMapOffset);
    cb.headerDirty = 1;
    cb.mapChanged = 1;
  }
  return 0;
}

int check_first_page(ControlBlock& cb) {
  if (cb.indexFile == 0) return 0;
  std::array<uint8_t, kFirstPageProbeBytes> page{};
  const int64_t got = pager::read(cb, format::FileKind::kData, 0, page);
  if (got < 0) return kDataSeekFailed;
  if (got != kFirstPageProbeBytes) return kDataReadShort;
  const uint16_t used = engine::used_length(page);
  if (used < format::kEmptyPageUsed || used > engine::page_size(cb)) {
    return kUsedLengthBad;
  }
  // A page without entries has no first entry: bytes 6 to 9 are its stamp.
  if (used == format::kEmptyPageUsed) return 0;
  std::array<uint8_t, format::kMaxKeySlotSize> slot_bytes{};
  const auto slot = std::span<uint8_t>(slot_bytes)
                        .first(std::min<std::size_t>(engine::key_slot_size(cb),
                                                     slot_bytes.size()));
  // A first-key file shorter than one slot, or whose slot 1 does not record
  // the first page's first entry, is stale: the searches read the pages
  // until the next write rewrites the slots.
  const int read = read_slot_one(cb, slot);
  if (read == kSlotSeekFailed) return read;
  constexpr std::size_t kFirst = format::kFirstEntryOffset;
  engine::EntryView first;
  first.fragment =
      format::load_i16(page, kFirst + format::kEntryFragmentOffset);
  first.key = std::span<const uint8_t>(page).subspan(
      kFirst + format::kEntryKeyOffset,
      page[kFirst + format::kEntryKeyLengthOffset]);
  if (read != 0 || !engine::slot_records_entry(cb, slot, first)) {
    cb.firstKeysStale = 1;
    return 0;
  }
  engine::goto_first(cb);
  return cb.lastError;
}

}  // namespace recmgr::lifecycle
