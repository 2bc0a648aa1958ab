// tools/support/files_view.cc - reading a closed dataset's files into a
// FilesView through the structural checker's readers, trusting a header field
// only as far as its range allows.
#include "tools/support/files_view.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <span>

#include "recmgr/check/dataset_reader.h"
#include "recmgr/check/notes_walk.h"
#include "recmgr/check/page_walk.h"
#include "recmgr/files/dataset_names.h"
#include "recmgr/format/first_key_format.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/map_format.h"
#include "tools/support/closed_dataset.h"
#include "tools/support/report.h"

namespace tools {
namespace {

// A dataset's files are read as they are: while another program has it
// open they may be changing, and what is read may not hold together.
void warn_if_open(const char* lock_path) {
  std::error_code ignored;
  if (!std::filesystem::exists(lock_path, ignored)) return;
  std::cerr << "ordx: warning: the lock file " << lock_path
            << " is present: the dataset may be open in another program "
               "and changing while it is read\n";
}

namespace fil = recmgr::files;
using recmgr::check::DatasetReader;

std::string text_of(std::span<const uint8_t> bytes) {
  return {bytes.begin(), bytes.end()};
}

// The slots the header claims, cut to the most a map may hold.
uint32_t claimed_slots(const recmgr::format::HeaderFields& h) {
  // The sum is capped at kMaxPageSlots, so a damaged header cannot send the map and slot readers
  // past what a map may hold. For example, pageCount 10 and freePages 5 give 15 slots, unless
  // kMaxPageSlots is smaller.
  return std::min<uint32_t>(uint32_t{h.pageCount} + h.freePages,
                            recmgr::format::kMaxPageSlots);
}

// haveHeader records whether decode_header succeeded; when it did not, read_files_view stops after
// this step, so map, slots, pages and notes stay empty. No problem is added here when the map file
// was not opened.
void read_header(DatasetReader& reader, FilesView& view) {
  view.haveHeader =
      recmgr::format::decode_header(reader.map_file(), view.header);
  if (!view.haveHeader && reader.has_map()) {
    view.problems.push_back("the map file holds " +
                            std::to_string(reader.map_file().size()) +
                            " bytes, less than the header");
  }
}

// map_entries returns at most `slots` entries, and fewer means the map file ended early (e.g.
// "ends after 7 of 12 entries"). The page loop below is bounded by this possibly shorter map.
void read_map(DatasetReader& reader, FilesView& view) {
  const uint32_t slots = claimed_slots(view.header);
  view.map = recmgr::check::map_entries(reader.map_file(), slots);
  if (view.map.size() < slots) {
    view.problems.push_back("the page map ends after " +
                            std::to_string(view.map.size()) + " of " +
                            std::to_string(slots) + " entries");
  }
}

// The index check comes first, so a dataset without a first-key file gets no complaint about
// keySlotSize. An out-of-range size is refused before a buffer of that size is allocated.
void read_slots(DatasetReader& reader, FilesView& view) {
  const uint16_t size = view.header.keySlotSize;
  if (!reader.index().is_open()) return;
  if (size < recmgr::format::kMinKeySlotSize ||
      size > recmgr::format::kMaxKeySlotSize) {
    view.problems.push_back("keySlotSize " + std::to_string(size) +
                            " is out of range: no first-key slot read");
    return;
  }
  std::vector<uint8_t> slot(size);
  const uint32_t slots = claimed_slots(view.header);
  // Slot n belongs to physical page n, counted from 1. Reading stops at the first slot that cannot
  // be read or decoded, so `slots` always holds an unbroken run starting at page 1.
  for (uint32_t page = 1; page <= slots; ++page) {
    recmgr::format::FirstKeySlot decoded;
    if (!reader.read_slot(page, slot) ||
        !recmgr::format::decode_first_key_slot(slot, decoded)) {
      view.problems.push_back(
          "the first-key file ends before the slot of "
          "page " +
          std::to_string(page));
      return;
    }
    view.slots.push_back({page, decoded.fragment, text_of(decoded.key)});
  }
}

// A map entry carries a physical page number and flags. An entry with any flag set is not read and
// comes back with read false, as does a page the data file cannot supply. `image` is the caller's
// page-sized buffer, overwritten on each call.
PageView read_page(DatasetReader& reader, uint32_t position, uint32_t entry,
                   std::vector<uint8_t>& image) {
  PageView page;
  page.position = position;
  page.page = recmgr::format::map_entry_page(entry);
  if (recmgr::format::map_entry_flags(entry) != 0 ||
      !reader.read_page(page.page, image)) {
    return page;
  }
  page.read = true;
  page.usedLength = recmgr::check::page_used_length(image);
  std::vector<recmgr::check::PageEntry> entries;
  // The entries walk_page gives before a fault are kept beside the fault text. Only each entry's
  // data length is kept, not its data.
  page.fault = recmgr::check::walk_page(image, entries);
  for (const auto& e : entries) {
    page.entries.push_back({text_of(e.key), e.fragment, e.data.size()});
  }
  return page;
}

void read_pages(DatasetReader& reader, FilesView& view) {
  // An out-of-range pageSize stops all page reading before an image buffer of that size is
  // allocated.
  const uint16_t size = view.header.pageSize;
  if (size < recmgr::format::kMinPageSize ||
      size > recmgr::format::kMaxPageSize) {
    view.problems.push_back("pageSize " + std::to_string(size) +
                            " is out of range: no page read");
    return;
  }
  std::vector<uint8_t> image(size);
  // Only the first pageCount positions are pages in use; the free-page part of the map is not
  // read. The minimum keeps view.map[position - 1] in range when the map ended early: pageCount 20
  // with 15 map entries reads positions 1 to 15.
  const std::size_t in_use =
      std::min<std::size_t>(view.header.pageCount, view.map.size());
  for (uint32_t position = 1; position <= in_use; ++position) {
    PageView page = read_page(reader, position, view.map[position - 1], image);
    const std::string where = "page " + std::to_string(page.page) +
                              " (position " + std::to_string(position) + ")";
    // A flagged map entry also lands here, because read_page leaves read false for it.
    if (!page.read) {
      view.problems.push_back(where + " cannot be read from the data file");
    } else if (!page.fault.empty()) {
      view.problems.push_back(where + ": " + page.fault);
    }
    // Every position is pushed, read or not, so `pages` has one element per position in map order.
    view.pages.push_back(std::move(page));
  }
}

// Notes are walked in the map file; whatever walk_notes returned is kept, and any fault is added
// after them, prefixed "notes: ".
void read_notes(DatasetReader& reader, FilesView& view) {
  std::vector<recmgr::check::NoteEntry> notes;
  const std::string fault = recmgr::check::walk_notes(reader.map_file(), notes);
  for (const auto& n : notes) {
    view.notes.push_back({text_of(n.name), text_of(n.value)});
  }
  if (!fault.empty()) view.problems.push_back("notes: " + fault);
}

}  // namespace

// A name that cannot be turned into file names returns report_usage's status. Every other outcome
// returns 0, and any trouble found is left in view.problems.
int read_files_view(const std::string& name, FilesView& view) {
  fil::DatasetNames names{};
  if (fil::derive_dataset_names(name, names) != 0) {
    return report_usage("'" + name + "' cannot name a dataset's files");
  }
  warn_if_open(names.lock);
  note_log_to_replay(names);
  DatasetReader reader({names.data, names.index, names.map, names.journal});
  // The reader's open failures replace whatever problems `view` held, so they come before anything
  // found later.
  view.problems = reader.failures();
  view.dataLength = reader.data().length();
  read_header(reader, view);
  // Without a decoded header the counts and sizes below are unknown, so nothing more is read.
  if (!view.haveHeader) return 0;
  read_map(reader, view);
  read_slots(reader, view);
  read_pages(reader, view);
  read_notes(reader, view);
  return 0;
}

}  // namespace tools
