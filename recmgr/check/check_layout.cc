// recmgr/check/check_layout.cc - the header fields, the page map and the
// file lengths of a dataset. Part of the structural checker.
#include <cstring>
#include <string>

#include "recmgr/check/check_internal.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/map_format.h"

namespace recmgr::check {

namespace {

using format::load_i16;
using format::load_u16;
using format::load_u32;

// Adds a header problem naming the field and its value.
void bad_field(Report& report, const char* field, int64_t value,
               const char* expected) {
  // Example message: "header pageSize is 512, expected 1024 to 32768".
  report.add(ProblemKind::kHeaderField, 0,
             std::string("header ") + field + " is " + std::to_string(value) +
                 ", expected " + expected);
}

// Copies the walk-relevant fields from the first kHeaderSize bytes. check_header has already
// checked that length, so every offset lies inside `h`.
void read_layout(std::span<const uint8_t> h, Layout& layout) {
  layout.pageSize = load_u16(h, format::kPageSizeOffset);
  layout.pageCount = load_u16(h, format::kPageCountOffset);
  layout.freePages = load_u16(h, format::kFreePagesOffset);
  layout.keySlotSize = load_u16(h, format::kKeySlotSizeOffset);
  layout.initialPages = load_u16(h, format::kInitialPagesOffset);
  layout.growthPages = load_u16(h, format::kGrowthPagesOffset);
  layout.keyCount = load_u32(h, format::kKeyCountOffset);
}

// The fields every later step relies on. True when they allow a walk.
bool check_sizes(const Layout& layout, Report& report) {
  // Every failing field is reported, not only the first, so one damaged header can yield several
  // problems. Any one of them makes the header unusable.
  bool usable = true;
  if (layout.pageSize < format::kMinPageSize ||
      layout.pageSize > format::kMaxPageSize) {
    bad_field(report, "pageSize", layout.pageSize, "1024 to 32768");
    usable = false;
  }
  if (layout.pageCount == 0) {
    bad_field(report, "pageCount", 0, "1 or more");
    usable = false;
  }
  // slots() adds in 32 bits, so a sum such as 65535 + 1 is reported as 65536 rather than wrapping
  // to 0.
  if (layout.slots() > format::kMaxPageSlots) {
    bad_field(report, "pageCount + freePages", layout.slots(), "16379 or less");
    usable = false;
  }
  if (layout.keySlotSize < format::kMinKeySlotSize ||
      layout.keySlotSize > format::kMaxKeySlotSize) {
    bad_field(report, "keySlotSize", layout.keySlotSize, "4 to 258");
    usable = false;
  }
  return usable;
}

// The fields nothing else depends on.
void check_other_fields(std::span<const uint8_t> h, const Layout& layout,
                        Report& report) {
  // These fields are reported but never stop the walk, so nothing is returned.
  if (layout.initialPages == 0)
    bad_field(report, "initialPages", 0, "1 or more");
  if (layout.growthPages == 0) bad_field(report, "growthPages", 0, "1 or more");
  const uint32_t map_offset = load_u32(h, format::kMapOffsetOffset);
  if (map_offset != format::kMapOffset) {
    bad_field(report, "mapOffset", map_offset, "1068");
  }
  // The message names each reserved word by its offset, such as "reserved word at 18".
  for (const std::size_t offset :
       {format::kReserved16Offset, format::kReserved18Offset}) {
    if (load_u16(h, offset) != 0) {
      bad_field(report, ("reserved word at " + std::to_string(offset)).c_str(),
                load_u16(h, offset), "0");
    }
  }
  if (load_u32(h, format::kReserved24Offset) != 0) {
    bad_field(report, "reserved word at 24",
              load_u32(h, format::kReserved24Offset), "0");
  }
  // The notes counts are signed, so a negative used value fails the `used < 1` test. A capacity
  // above kNotesCapacity is also reported under the notesUsed name, showing the used value.
  const int16_t used = load_i16(h, format::kNotesUsedOffset);
  const int16_t capacity = load_i16(h, format::kNotesCapacityOffset);
  if (used < 1 || used > capacity || capacity > format::kNotesCapacity) {
    bad_field(report, "notesUsed", used, "1 to notesCapacity (at most 1012)");
  }
}

}  // namespace

bool check_header(std::span<const uint8_t> map_file, Layout& layout,
                  Report& report) {
  // A header cut short is a length problem, not a field problem, and stops the walk.
  if (map_file.size() < format::kHeaderSize) {
    report.add(ProblemKind::kFileLength, 0,
               "map file holds " + std::to_string(map_file.size()) +
                   " bytes, less than the 1068-byte header");
    return false;
  }
  const auto h = map_file.first(format::kHeaderSize);
  // Either the current or the older signature is accepted. An unknown one is reported but does not
  // make the header unusable.
  if (std::memcmp(h.data(), format::kSignatureCurrent,
                  format::kSignatureSize) != 0 &&
      std::memcmp(h.data(), format::kSignatureOlder, format::kSignatureSize) !=
          0) {
    report.add(ProblemKind::kHeaderField, 0, "header signature unknown");
  }
  read_layout(h, layout);
  // The layout is read before the size checks, so the caller has the values even when they are
  // rejected.
  const bool usable = check_sizes(layout, report);
  check_other_fields(h, layout, report);
  return usable;
}

// The first pageCount entries are positions in use. The rest up to slots() are free slots and must
// be 0. `seen` is indexed by physical page 1..pageCount, hence its extra element.
bool check_page_map(std::span<const uint8_t> map_file, const Layout& layout,
                    std::vector<uint32_t>& pages, Report& report) {
  const auto map = map_file.subspan(format::kHeaderSize);
  const auto problem = [&](std::size_t index, const std::string& what) {
    report.add(ProblemKind::kPageMap, 0,
               "page map entry " + std::to_string(index) + " " + what);
  };
  bool sound = true;
  std::vector<bool> seen(layout.pageCount + 1u, false);
  pages.assign(layout.pageCount, 0);
  for (std::size_t i = 0; i < layout.slots(); ++i) {
    const uint32_t entry = load_u32(map, format::map_bytes(i));
    const uint32_t page = format::map_entry_page(entry);
    // An entry beyond the bytes read makes the map unsound without a problem of its own.
    if (!format::fits(map.size(), format::map_bytes(i),
                      format::kMapEntrySize)) {
      sound = false;  // the map file's length is reported on its own
    } else if (i >= layout.pageCount) {
      if (entry != 0)
        problem(i, "is a free slot but holds " + std::to_string(entry));
      sound &= entry == 0;
    } else if (format::map_entry_flags(entry) != 0) {
      problem(
          i, "has flag byte " + std::to_string(format::map_entry_flags(entry)));
      sound = false;
    } else if (page == 0 || page > layout.pageCount) {
      problem(
          i, "names page " + std::to_string(page) + ", outside 1 to pageCount");
      sound = false;
    } else if (seen[page]) {
      problem(i, "names page " + std::to_string(page) + " a second time");
      sound = false;
    } else {
      seen[page] = true;
      pages[i] = page;
    }
  }
  return sound;
}

// Example: pageCount 10, freePages 2, pageSize 4096, keySlotSize 32 expects a map of 1068 + 4 × 12
// = 1116 bytes and a first-key file of 12 × 32 = 384 bytes. The data file must be a multiple of
// 4096 from 40960 to 49152, since a free slot's page need not exist yet.
void check_file_lengths(const Layout& layout, uint64_t map_length,
                        const ReadFile& data, const ReadFile& index,
                        Report& report) {
  const uint64_t slots = layout.slots();
  const uint64_t map_expected =
      format::kHeaderSize + format::map_bytes(layout.slots());
  if (map_length != map_expected) {
    report.add(ProblemKind::kFileLength, 0,
               "map file holds " + std::to_string(map_length) +
                   " bytes, expected " + std::to_string(map_expected));
  }
  // A closed index means the dataset has no first-key file, so its length is not checked.
  if (index.is_open() && index.length() != slots * layout.keySlotSize) {
    report.add(ProblemKind::kFileLength, 0,
               "first-key file holds " + std::to_string(index.length()) +
                   " bytes, expected " +
                   std::to_string(slots * layout.keySlotSize));
  }
  const uint64_t size = layout.pageSize;
  const uint64_t length = data.length();
  if (length % size != 0 || length < layout.pageCount * size ||
      length > slots * size) {
    report.add(ProblemKind::kFileLength, 0,
               "data file holds " + std::to_string(length) +
                   " bytes, expected whole pages from " +
                   std::to_string(layout.pageCount * size) + " to " +
                   std::to_string(slots * size));
  }
}

}  // namespace recmgr::check
