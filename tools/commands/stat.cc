// tools/commands/stat.cc - `ordx stat`: figures of a closed dataset read
// straight from its files: pages, free slots, records and their fragments,
// the largest record, the fill of the pages and the notes space.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "tools/commands/commands.h"
#include "tools/support/dataset_stats.h"
#include "tools/support/exit_status.h"
#include "tools/support/files_view.h"
#include "tools/support/json_output.h"
#include "tools/support/record_line.h"

namespace tools {
namespace {

// Rounds the mean to two decimals in integer arithmetic, adding count/2 before dividing so halves
// round up. Example: total 7, count 3 gives hundredths (700 + 1) / 3 = 233 and "2.33"; total 1,
// count 20 gives 110 / 20 = 5, and the cents are padded to "0.05". A count of 0 gives "0" instead
// of dividing.
std::string mean_text(uint64_t total, uint64_t count) {
  if (count == 0) return "0";
  const uint64_t hundredths = (total * 100 + count / 2) / count;
  std::string cents = std::to_string(hundredths % 100);
  if (cents.size() < 2) cents.insert(0, "0");
  return std::to_string(hundredths / 100) + "." + cents;
}

// Prints one name/value line per figure in a fixed order. The mean number of fragments is taken
// over records, not entries.
void print_stats(const DatasetStats& s) {
  const auto line = [](const char* name, const std::string& value) {
    print_line({name, value});
  };
  line("page size", std::to_string(s.pageSize));
  line("pages in use", std::to_string(s.pagesInUse));
  line("free slots", std::to_string(s.freeSlots));
  line("data file pages", std::to_string(s.dataFilePages));
  line("pages read", std::to_string(s.pagesRead));
  line("entries", std::to_string(s.entries));
  line("records", std::to_string(s.records));
  line("fragments min", std::to_string(s.fragmentsMin));
  line("fragments mean", mean_text(s.fragmentsTotal, s.records));
  line("fragments max", std::to_string(s.fragmentsMax));
  // The largest record line has three fields, key and length, and is left out when there is no
  // record to name.
  if (s.records != 0) {
    print_line(
        {"largest record", s.largestKey, std::to_string(s.largestLength)});
  }
  // Bucket i is labelled from i*10 to i*10+10 percent, so bucket 3 prints as "30-40%" with its
  // page count.
  for (std::size_t i = 0; i < kFillBuckets; ++i) {
    print_line(
        {"fill",
         std::to_string(i * 10) + "-" + std::to_string(i * 10 + 10) + "%",
         std::to_string(s.fill[i])});
  }
  line("notes", std::to_string(s.notes));
  line("notes bytes used", std::to_string(s.notesUsed));
  line("notes capacity", std::to_string(s.notesCapacity));
}

// Holds the same figures as the text form, but largest_record is null when there are no records.
// fragments_mean here is an unrounded floating division, or 0.0 when there are no records.
// Problems pass through json_bytes like the key.
Json stats_json(const DatasetStats& s,
                const std::vector<std::string>& problems) {
  Json largest = nullptr;
  if (s.records != 0) {
    largest = {{"key", json_bytes(s.largestKey)}, {"length", s.largestLength}};
  }
  Json problem_list = Json::array();
  for (const std::string& p : problems) problem_list.push_back(json_bytes(p));
  return {{"page_size", s.pageSize},
          {"pages_in_use", s.pagesInUse},
          {"free_slots", s.freeSlots},
          {"data_file_pages", s.dataFilePages},
          {"pages_read", s.pagesRead},
          {"entries", s.entries},
          {"records", s.records},
          {"fragments_min", s.fragmentsMin},
          {"fragments_mean", s.records == 0
                                 ? 0.0
                                 : static_cast<double>(s.fragmentsTotal) /
                                       static_cast<double>(s.records)},
          {"fragments_max", s.fragmentsMax},
          {"largest_record", largest},
          {"fill", s.fill},
          {"notes", s.notes},
          {"notes_bytes_used", s.notesUsed},
          {"notes_capacity", s.notesCapacity},
          {"problems", problem_list}};
}

// A failed read returns its own status before anything is printed. Once the files are read, the
// figures are printed even when problems were found, and the exit status is then kExitNotFound
// instead of kExitOk. In text form the problem lines come after the figures.
int run_stat(const std::string& name, bool json) {
  FilesView view;
  if (const int status = read_files_view(name, view); status != 0) {
    return status;
  }
  const DatasetStats stats = dataset_stats(view);
  if (json) {
    print_json(stats_json(stats, view.problems));
  } else {
    print_stats(stats);
    for (const std::string& p : view.problems) print_line({"problem", p});
  }
  return view.problems.empty() ? kExitOk : kExitNotFound;
}

}  // namespace

// The name and the flag live in shared_ptrs so the returned action, which runs after CLI11 has
// parsed into them, still owns them once this function has returned.
Command add_stat_command(CLI::App& app) {
  auto name = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  CLI::App* sub = app.add_subcommand(
      "stat",
      "Print figures of a closed dataset read from its files: pages, free "
      "slots, records and fragments per record, the largest record, page "
      "fill in 10 % steps, notes space; a 'problem' line for whatever "
      "cannot be read");
  sub->add_option("NAME", *name, "The dataset's name or path")->required();
  sub->add_flag("--json", *json, "Print one JSON object");
  return {sub, [name, json] { return run_stat(*name, *json); }};
}

}  // namespace tools
