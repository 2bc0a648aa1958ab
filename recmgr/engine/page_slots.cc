// recmgr/engine/page_slots.cc - growing the page slots and writing the
// header with the page map. Part of the page engine.
#include "recmgr/engine/page_slots.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "include/ordxhost.h"
#include "recmgr/codes/error_detail.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/files/file_probes.h"
#include "recmgr/pager/pager.h"

namespace recmgr::engine {

namespace {

// The disk space `growths` growths need.
uint64_t space_needed(const ControlBlock& cb, uint32_t growths) {
  const uint64_t per_slot =
      uint64_t{page_size(cb)} + key_slot_size(cb) + kMapEntryBytes;
  return per_slot * growth_pages(cb) * growths +
         uint64_t{kSpareSpacePages} * page_size(cb);
}

// Refuses a growth for want of room: 11 says only that room is missing,
// so what ran out, the dataset's slots or the disk, goes to the saved
// error word for the caller to ask (ODXEXTENDEDERROR).
int refuse_growth(ControlBlock& cb, uint16_t detail) {
  cb.savedDosError = detail;
  return kOrdDiskFull;
}

// 0 when the disk holds the space `growths` growths need, else 11.
int check_space(ControlBlock& cb, uint32_t growths) {
  const uint64_t free = files::free_space_of(cb.dataPath);
  if (free >= space_needed(cb, growths)) return 0;
  return refuse_growth(cb, codes::kDetailDiskFull);
}

// Appends growthPages zero slots to the first-key file, right after the
// slots the dataset has, so slot p stays at (p - 1) x keySlotSize.
int append_first_key_slots(ControlBlock& cb) {
  if (cb.indexFile == 0) return 0;
  const std::size_t size = key_slot_size(cb);
  if (size == 0 || size > format::kMaxKeySlotSize) return kOrdDiskError;
  const auto end = static_cast<uint32_t>(map_slots(cb) * size);
  const std::array<uint8_t, format::kMaxKeySlotSize> zeros{};
  const auto slot = std::span<const uint8_t>(zeros).first(size);
  for (uint32_t i = 0; i < growth_pages(cb); ++i) {
    if (!pager::write(cb, format::FileKind::kFirstKey,
                      end + static_cast<uint32_t>(i * size), slot)) {
      return kOrdDiskError;
    }
  }
  return 0;
}

}  // namespace

int check_room_for_pages(ControlBlock& cb, uint32_t new_pages,
                         uint32_t& slots) {
  slots = map_slots(cb);
  uint32_t free = free_pages(cb);
  uint32_t growths = 0;
  for (uint32_t i = 0; i < new_pages; ++i) {
    if (free == 0) {
      if (slots + growth_pages(cb) >= kSlotLimit) {
        return refuse_growth(cb, codes::kDetailDatasetFull);
      }
      slots += growth_pages(cb);
      free = growth_pages(cb);
      ++growths;
    }
    --free;
  }
  return growths == 0 ? 0 : check_space(cb, growths);
}

int reserve_page_map(ControlBlock& cb, uint32_t slots) {
  const std::size_t bytes = format::map_bytes(slots);
  if (GlobalSize(cb.pageMapHandle) >= bytes) return 0;
  if (GlobalReAlloc(cb.pageMapHandle, static_cast<uint32_t>(bytes), GHND) ==
      0) {
    return kOrdOutOfMemory;
  }
  // The block may have moved: take its new address, keeping one lock.
  auto* map = static_cast<uint8_t*>(GlobalLock(cb.pageMapHandle));
  if (cb.pageMap != nullptr) GlobalUnlock(cb.pageMapHandle);
  cb.pageMap = map;
  return map == nullptr ? kOrdOutOfMemory : 0;
}

int grow_page_slots(ControlBlock& cb) {
  const uint32_t grown = map_slots(cb) + growth_pages(cb);
  if (grown >= kSlotLimit) {
    return refuse_growth(cb, codes::kDetailDatasetFull);
  }
  if (const int rc = check_space(cb, 1); rc != 0) return rc;
  if (const int rc = reserve_page_map(cb, grown); rc != 0) return rc;
  if (const int rc = append_first_key_slots(cb); rc != 0) return rc;
  store_header_u16(cb, format::kFreePagesOffset, growth_pages(cb));
  store_header_u32(cb, format::kMapOffsetOffset, format::kMapOffset);
  cb.headerDirty = 1;
  return 0;
}

namespace {

// Tells the pager that the map's entries at byte `from` of the map move to
// `to`, so that the map file's log record holds the move rather than every
// entry moved (a hint; see note_page_shift).
void note_map_shift(ControlBlock& cb, std::size_t from, std::size_t to,
                    std::size_t length) {
  if (length == 0) return;
  pager::note_move(
      cb, format::FileKind::kMap,
      format::LogMove{static_cast<uint32_t>(format::kHeaderSize + from),
                      static_cast<uint32_t>(format::kHeaderSize + to),
                      static_cast<uint32_t>(length)});
}

}  // namespace

bool insert_map_entry(ControlBlock& cb, uint32_t index, uint32_t entry) {
  const auto map = map_image(cb);
  const std::size_t at = format::map_bytes(index);
  if (map.size() < at + format::kMapEntrySize) return false;
  const std::size_t moved = map.size() - at - format::kMapEntrySize;
  std::memmove(map.data() + at + format::kMapEntrySize, map.data() + at, moved);
  note_map_shift(cb, at, at + format::kMapEntrySize, moved);
  cb.mapChanged = 1;
  return format::store_u32(map, at, entry);
}

bool remove_map_entry(ControlBlock& cb, uint32_t index) {
  const auto map = map_image(cb);
  const std::size_t at = format::map_bytes(index);
  if (map.size() < at + format::kMapEntrySize) return false;
  const std::size_t moved = map.size() - at - format::kMapEntrySize;
  std::memmove(map.data() + at, map.data() + at + format::kMapEntrySize, moved);
  note_map_shift(cb, at + format::kMapEntrySize, at, moved);
  cb.mapChanged = 1;
  return format::store_u32(map, map.size() - format::kMapEntrySize, 0);
}

namespace {

// Whether map entry `index` of `map` names physical page `page`.
bool names_page(const uint8_t* map, std::size_t index, uint32_t page) {
  const uint8_t* at = map + format::map_bytes(static_cast<uint32_t>(index));
  const uint32_t entry = uint32_t{at[0]} | uint32_t{at[1]} << 8 |
                         uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
  return format::map_entry_page(entry) == page;
}

}  // namespace

uint16_t position_of_physical(ControlBlock& cb, uint32_t page) {
  const auto map = map_image(cb);
  const std::size_t count =
      std::min<std::size_t>(page_count(cb), map.size() / format::kMapEntrySize);
  // Sixteen entries a step without a branch between them, which the
  // compiler turns into vector compares; the entry itself one at a time.
  constexpr std::size_t kStep = 16;
  std::size_t i = 0;
  for (; i + kStep <= count; i += kStep) {
    bool any = false;
    for (std::size_t j = 0; j < kStep; ++j) {
      any |= names_page(map.data(), i + j, page);
    }
    if (any) break;
  }
  for (; i < count; ++i) {
    if (names_page(map.data(), i, page)) return static_cast<uint16_t>(i + 1);
  }
  return 0;
}

int write_header_and_map(ControlBlock& cb) {
  if (cb.mapFile == 0 || cb.pageMap == nullptr) return kOrdDiskError;
  // The map (up to 64 KiB) is written only when its entries or its length
  // changed: most calls change the header's counters alone.
  const auto map = map_image(cb);
  const int64_t file_length = pager::length(cb, format::FileKind::kMap);
  const bool map_too =
      cb.mapChanged != 0 ||
      file_length != static_cast<int64_t>(format::kHeaderSize + map.size());
  const bool ok =
      pager::write(cb, format::FileKind::kMap, 0, header_bytes(cb)) &&
      (!map_too ||
       pager::write(cb, format::FileKind::kMap, format::kHeaderSize, map));
  if (!ok) return kOrdDiskError;
  cb.headerDirty = 0;
  cb.mapChanged = 0;
  return 0;
}

}  // namespace recmgr::engine
