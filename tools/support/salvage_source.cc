// tools/support/salvage_source.cc - reading a damaged dataset's header, notes,
// layout and data pages for a salvage, trusting each header field only as
// far as its range allows.
#include "tools/support/salvage_source.h"

#include "recmgr/check/check_dataset.h"
#include "recmgr/check/dataset_reader.h"
#include "recmgr/check/notes_walk.h"
#include "recmgr/check/read_file.h"
#include "recmgr/format/header.h"
#include "recmgr/format/header_format.h"
#include "tools/support/closed_dataset.h"
#include "tools/support/exit_status.h"
#include "tools/support/report.h"

namespace tools {
namespace {

namespace chk = recmgr::check;
namespace fil = recmgr::files;

// Refuses a dataset that is not there or is open in another program.
int probe_dataset(const std::string& name, const fil::DatasetNames& names) {
  if (const int status = refuse_absent_or_busy(name, names);
      status != kExitOk) {
    return status;
  }
  note_log_to_replay(names);
  if (chk::probe_file(names.data) == chk::FileState::kUnreadable) {
    return report_tool_failure(std::string("the data file ") + names.data +
                               " cannot be read");
  }
  return kExitOk;
}

bool header_usable(const recmgr::format::HeaderFields& h) {
  return h.pageSize >= recmgr::format::kMinPageSize &&
         h.pageSize <= recmgr::format::kMaxPageSize && h.pageCount >= 1 &&
         h.pageCount <= recmgr::format::kMaxPageSlots;
}

// The pages of the data file, a short last one counted (it is then
// reported unreadable).
uint32_t data_file_pages(uint64_t length, uint32_t page_size) {
  return static_cast<uint32_t>((length + page_size - 1) / page_size);
}

// The pages to read: those in use by the header when it can be trusted
// (the pages past them are free slots whose bytes may be stale copies),
// else every page of the data file.
void choose_pages(chk::DatasetReader& reader, SalvageSource& source,
                  const recmgr::format::HeaderFields& h) {
  const uint32_t in_file =
      data_file_pages(reader.data().length(), source.pageSize);
  if (!source.headerUsable) {
    source.pagesScanned = in_file;
    return;
  }
  source.pagesScanned = h.pageCount;
  if (in_file > h.pageCount) {
    source.remarks.push_back(
        "pages " + std::to_string(h.pageCount + 1) + " to " +
        std::to_string(in_file) + " lie past the header's " +
        std::to_string(h.pageCount) + " pages in use: free slots, not read");
  }
}

void read_header(chk::DatasetReader& reader, SalvageSource& source,
                 recmgr::format::HeaderFields& h) {
  if (recmgr::format::decode_header(reader.map_file(), h) && header_usable(h)) {
    source.headerUsable = true;
    source.pageSize = h.pageSize;
    return;
  }
  source.losses.push_back(
      "the header cannot be read or its page size and count are out of "
      "range: every page of the data file read as " +
      std::to_string(recmgr::format::kCreatedPageSize) + " bytes");
}

void read_notes(chk::DatasetReader& reader, SalvageSource& source) {
  std::vector<chk::NoteEntry> notes;
  if (const std::string fault = chk::walk_notes(reader.map_file(), notes);
      !fault.empty()) {
    source.losses.push_back("notes: " + fault);
  }
  std::span<const uint8_t> layout;
  const bool found = chk::find_layout_note(notes, layout);
  if (!found) {
    source.layoutFault = "the dataset has no layout note";
  } else {
    source.layoutFault = chk::read_layout_note(layout, source.layout);
    source.haveLayout = source.layoutFault.empty();
  }
  for (const chk::NoteEntry& n : notes) {
    if (found && n.value.data() == layout.data()) continue;
    source.notes.push_back({std::string(n.name.begin(), n.name.end()),
                            std::string(n.value.begin(), n.value.end())});
  }
}

}  // namespace

int read_salvage_source(const std::string& name, const fil::DatasetNames& names,
                        SalvageSource& source) {
  if (const int status = probe_dataset(name, names); status != 0) {
    return status;
  }
  chk::DatasetReader reader(
      {names.data, names.index, names.map, names.journal});
  if (!reader.data().is_open()) {
    return report_tool_failure(std::string("the data file ") + names.data +
                               " cannot be read");
  }
  recmgr::format::HeaderFields h{};
  read_header(reader, source, h);
  read_notes(reader, source);
  choose_pages(reader, source, h);
  source.scan =
      chk::scan_records(reader.data(), source.pageSize, source.pagesScanned);
  return kExitOk;
}

}  // namespace tools
