// tools/dump_command.cc - `ordx dump`: a closed dataset's files read
// straight by their formats and printed section by section, so that a
// dataset the record manager refuses to open can still be looked at.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "recmgr/files/map_format.h"
#include "tools/commands.h"
#include "tools/exit_status.h"
#include "tools/files_view.h"
#include "tools/record_line.h"

namespace tools {
namespace {

using recmgr::files::HeaderFields;

// Signed and unsigned overloads keep negative values, such as the notes fields and fragment
// numbers, printed with their sign.
std::string number(uint64_t n) { return std::to_string(n); }
std::string number(int64_t n) { return std::to_string(n); }

// The header's fields by name, the notes area left to the notes lines.
std::vector<std::pair<const char*, std::string>> header_fields(
    const HeaderFields& h) {
  // The order of this list is the order of the header lines. The brace initialisation refuses any
  // narrowing conversion, so each field must fit the width chosen for it without change.
  return {
      {"signature", std::string(h.signature.begin(), h.signature.end())},
      {"changeCount", number(uint64_t{h.changeCount})},
      {"pageSize", number(uint64_t{h.pageSize})},
      {"pageCount", number(uint64_t{h.pageCount})},
      {"reserved16", number(uint64_t{h.reserved16})},
      {"reserved18", number(uint64_t{h.reserved18})},
      {"mapOffset", number(uint64_t{h.mapOffset})},
      {"reserved24", number(uint64_t{h.reserved24})},
      {"keySlotSize", number(uint64_t{h.keySlotSize})},
      {"initialPages", number(uint64_t{h.initialPages})},
      {"growthPages", number(uint64_t{h.growthPages})},
      {"freePages", number(uint64_t{h.freePages})},
      {"keyCount", number(uint64_t{h.keyCount})},
      {"notesUsed", number(int64_t{h.notesUsed})},
      {"notesCapacity", number(int64_t{h.notesCapacity})},
      {"modificationCount", number(uint64_t{h.modificationCount})},
      {"writeStamp", number(uint64_t{h.writeStamp})},
      {"recordCount", number(uint64_t{h.recordCount})},
  };
}

// Map entries are numbered from 1, and each one is split into its page and its flags by the map
// format's helpers.
void print_map(const std::vector<uint32_t>& map) {
  for (std::size_t i = 0; i < map.size(); ++i) {
    print_line({"map", number(uint64_t{i + 1}),
                number(uint64_t{recmgr::files::map_entry_page(map[i])}),
                number(uint64_t{recmgr::files::map_entry_flags(map[i])})});
  }
}

void print_pages(const std::vector<PageView>& pages) {
  for (const PageView& p : pages) {
    // Pages that could not be read are skipped here, because each one already left a problem line.
    if (!p.read) continue;  // a problem line says why
    // The page line gives the position, the page number, the used length and the count of entries.
    // Each entry line repeats the page number so that it can be matched to its page.
    print_line({"page", number(uint64_t{p.position}), number(uint64_t{p.page}),
                number(uint64_t{p.usedLength}),
                number(uint64_t{p.entries.size()})});
    for (const EntryView& e : p.entries) {
      print_line({"entry", number(uint64_t{p.page}), e.key,
                  number(int64_t{e.fragment}), number(uint64_t{e.dataLength})});
    }
  }
}

// Sections come in a fixed order: header, map, slots, pages, notes, then problems. The header is
// printed only when it was read.
void print_dump(const FilesView& view) {
  if (view.haveHeader) {
    for (const auto& [name, value] : header_fields(view.header)) {
      print_line({"header", name, value});
    }
  }
  print_map(view.map);
  for (const SlotView& s : view.slots) {
    print_line({"slot", number(uint64_t{s.page}), number(int64_t{s.fragment}),
                s.key});
  }
  print_pages(view.pages);
  for (const NoteView& n : view.notes) print_line({"note", n.name, n.value});
  for (const std::string& p : view.problems) print_line({"problem", p});
}

// As with stat, a failed read returns its status. A dump that printed but found problems exits
// kExitNotFound.
int run_dump(const std::string& name) {
  FilesView view;
  if (const int status = read_files_view(name, view); status != 0) {
    return status;
  }
  print_dump(view);
  return view.problems.empty() ? kExitOk : kExitNotFound;
}

}  // namespace

// The name is held in a shared_ptr so the action returned with the subcommand can read it after
// parsing.
Command add_dump_command(CLI::App& app) {
  auto name = std::make_shared<std::string>();
  CLI::App* sub = app.add_subcommand(
      "dump",
      "Print a closed dataset's files as stored: header fields, page map, "
      "first-key slots, pages with their entries, notes, and a 'problem' "
      "line for whatever cannot be read");
  sub->add_option("NAME", *name, "The dataset's name or path")->required();
  return {sub, [name] { return run_dump(*name); }};
}

}  // namespace tools
