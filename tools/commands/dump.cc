// tools/commands/dump.cc - `ordx dump`: a closed dataset's files read
// straight by their formats and printed section by section, so that a
// dataset the record manager refuses to open can still be looked at.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "recmgr/format/map_format.h"
#include "tools/commands/commands.h"
#include "tools/support/exit_status.h"
#include "tools/support/files_view.h"
#include "tools/support/json_output.h"
#include "tools/support/record_line.h"

namespace tools {
namespace {

using recmgr::format::HeaderFields;

// Two overloads keep signed and unsigned fields apart. Callers brace-initialise the argument as
// uint64_t{...} or int64_t{...}, which refuses a narrowing conversion at compile time.
std::string number(uint64_t n) { return std::to_string(n); }
std::string number(int64_t n) { return std::to_string(n); }

// The signature's bytes are copied as they are; the JSON form passes them through json_bytes.
std::string signature_of(const HeaderFields& h) {
  return {h.signature.begin(), h.signature.end()};
}

// The header's number fields by name, the notes area left to the notes.
std::vector<std::pair<const char*, int64_t>> header_numbers(
    const HeaderFields& h) {
  // Every field is widened to int64_t, and this one list feeds both the text and the JSON output,
  // so each field has the same name in both.
  return {
      {"changeCount", h.changeCount},
      {"pageSize", h.pageSize},
      {"pageCount", h.pageCount},
      {"reserved16", h.reserved16},
      {"reserved18", h.reserved18},
      {"mapOffset", h.mapOffset},
      {"reserved24", h.reserved24},
      {"keySlotSize", h.keySlotSize},
      {"initialPages", h.initialPages},
      {"growthPages", h.growthPages},
      {"freePages", h.freePages},
      {"keyCount", h.keyCount},
      {"notesUsed", h.notesUsed},
      {"notesCapacity", h.notesCapacity},
      {"modificationCount", h.modificationCount},
      {"writeStamp", h.writeStamp},
      {"recordCount", h.recordCount},
  };
}

void print_map(const std::vector<uint32_t>& map) {
  // Positions count from 1, so the first map word prints as "map 1 PAGE FLAGS", with its page and
  // flags split out by map_entry_page and map_entry_flags.
  for (std::size_t i = 0; i < map.size(); ++i) {
    print_line({"map", number(uint64_t{i + 1}),
                number(uint64_t{recmgr::format::map_entry_page(map[i])}),
                number(uint64_t{recmgr::format::map_entry_flags(map[i])})});
  }
}

void print_pages(const std::vector<PageView>& pages) {
  for (const PageView& p : pages) {
    if (!p.read) continue;  // a problem line says why
    // A page line gives the page's position, page number, used length and entry count. Each entry
    // line after it repeats the page number, then gives the key, fragment and data length.
    print_line({"page", number(uint64_t{p.position}), number(uint64_t{p.page}),
                number(uint64_t{p.usedLength}),
                number(uint64_t{p.entries.size()})});
    for (const EntryView& e : p.entries) {
      print_line({"entry", number(uint64_t{p.page}), e.key,
                  number(int64_t{e.fragment}), number(uint64_t{e.dataLength})});
    }
  }
}

// The sections print in a fixed order, with the header only when one was read and the problem
// lines last, so the problems follow whatever could still be shown.
void print_dump(const FilesView& view) {
  if (view.haveHeader) {
    print_line({"header", "signature", signature_of(view.header)});
    for (const auto& [name, value] : header_numbers(view.header)) {
      print_line({"header", name, number(value)});
    }
  }
  print_map(view.map);
  for (const SlotView& s : view.slots) {
    print_line(
        {"slot", number(uint64_t{s.page}), number(int64_t{s.fragment}), s.key});
  }
  print_pages(view.pages);
  for (const NoteView& n : view.notes) print_line({"note", n.name, n.value});
  for (const std::string& p : view.problems) print_line({"problem", p});
}

Json pages_json(const std::vector<PageView>& pages) {
  Json list = Json::array();
  for (const PageView& p : pages) {
    // Unread pages are left out here, as in the text form; the problems array carries the reason.
    if (!p.read) continue;
    Json entries = Json::array();
    for (const EntryView& e : p.entries) {
      entries.push_back({{"key", json_bytes(e.key)},
                         {"fragment", e.fragment},
                         {"data_length", e.dataLength}});
    }
    list.push_back({{"position", p.position},
                    {"page", p.page},
                    {"used_length", p.usedLength},
                    {"entries", entries}});
  }
  return list;
}

Json dump_json(const FilesView& view) {
  // When no header was read, the header object stays empty rather than absent, so the top-level
  // object always has the same six members.
  Json header = Json::object();
  if (view.haveHeader) {
    header["signature"] = json_bytes(signature_of(view.header));
    for (const auto& [name, value] : header_numbers(view.header)) {
      header[name] = value;
    }
  }
  Json map = Json::array();
  for (std::size_t i = 0; i < view.map.size(); ++i) {
    // Positions are 1-based here, as in the text form's map lines.
    map.push_back({{"position", i + 1},
                   {"page", recmgr::format::map_entry_page(view.map[i])},
                   {"flags", recmgr::format::map_entry_flags(view.map[i])}});
  }
  Json slots = Json::array();
  for (const SlotView& s : view.slots) {
    slots.push_back({{"page", s.page},
                     {"fragment", s.fragment},
                     {"key", json_bytes(s.key)}});
  }
  Json notes = Json::array();
  for (const NoteView& n : view.notes) {
    notes.push_back(
        {{"name", json_bytes(n.name)}, {"value", json_bytes(n.value)}});
  }
  Json problems = Json::array();
  for (const std::string& p : view.problems) problems.push_back(json_bytes(p));
  return {{"header", header}, {"map", map},
          {"slots", slots},   {"pages", pages_json(view.pages)},
          {"notes", notes},   {"problems", problems}};
}

int run_dump(const std::string& name, bool json) {
  FilesView view;
  // If the files cannot be read at all, the status is returned before anything is printed.
  if (const int status = read_files_view(name, view); status != 0) {
    return status;
  }
  if (json) {
    print_json(dump_json(view));
  } else {
    print_dump(view);
  }
  // Whatever could be read is printed either way. Any problem makes the exit status kExitNotFound,
  // so a damaged dataset is both shown and signalled.
  return view.problems.empty() ? kExitOk : kExitNotFound;
}

}  // namespace

Command add_dump_command(CLI::App& app) {
  // The name and the flag live in shared pointers because the parser writes through references to
  // them after this function returns, and the run lambda reads them later.
  auto name = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  CLI::App* sub = app.add_subcommand(
      "dump",
      "Print a closed dataset's files as stored: header fields, page map, "
      "first-key slots, pages with their entries, notes, and a 'problem' "
      "line for whatever cannot be read");
  sub->add_option("NAME", *name, "The dataset's name or path")->required();
  sub->add_flag("--json", *json, "Print one JSON object");
  return {sub, [name, json] { return run_dump(*name, *json); }};
}

}  // namespace tools
