// tools/support/files_view.h - what a closed dataset's files hold, read
// straight from them through the structural checker's readers: the header, the
// page map, the first-key slots, every page's entries and the notes, with what
// cannot be read. `ordx dump` prints it, `ordx stat` sums it up. Part of the
// command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_FILES_VIEW_H
#define ORDX_TOOLS_SUPPORT_FILES_VIEW_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recmgr/format/header.h"

namespace tools {

// Keys, names and values hold the bytes as stored (not escaped).
struct EntryView {
  std::string key;
  int16_t fragment = 0;
  std::size_t dataLength = 0;
};

// The page at map position `position` (1-based), physical page `page`.
// `read` is false when the data file does not hold it; `fault` says what
// is wrong with its entries (empty when nothing), which then hold those
// before the fault.
struct PageView {
  uint32_t position = 0;
  uint32_t page = 0;
  bool read = false;
  uint16_t usedLength = 0;
  std::string fault;
  std::vector<EntryView> entries;
};

// The first-key slot of physical page `page`.
struct SlotView {
  uint32_t page = 0;
  int16_t fragment = 0;
  std::string key;
};

struct NoteView {
  std::string name;
  std::string value;
};

struct FilesView {
  bool haveHeader = false;
  recmgr::format::HeaderFields header;
  uint64_t dataLength = 0;
  std::vector<uint32_t> map;  // the entries as stored, in map order
  std::vector<SlotView> slots;
  std::vector<PageView> pages;  // in map order
  std::vector<NoteView> notes;
  // What cannot be read or is damaged, for people, in the order found.
  std::vector<std::string> problems;
};

// Reads the files of the dataset `name` (which should be closed). Returns
// 0, or the exit status of a name that cannot name a dataset's files.
int read_files_view(const std::string& name, FilesView& view);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_FILES_VIEW_H
