// tools/support/full_dataset.cc - the messages about a full dataset and the
// command lines they suggest.
#include "tools/support/full_dataset.h"

#include <iostream>

#include "include/ordxmgr.h"
#include "tools/support/escape.h"
#include "tools/support/exit_status.h"
#include "tools/support/report.h"

namespace tools {
namespace {

// The command that makes the dataset of larger pages, with this one's key
// length and layout when they are known.
std::string create_command(const FullDataset& d) {
  std::string line = "ordx create NEW --page-size " +
                     std::to_string(kLargestPageSize) + " --key-length ";
  if (!d.known || d.info.layout.empty()) {
    return line + "N --layout TEXT   (N and TEXT as 'ordx info " +
           shell_word(d.name) + "' shows them)";
  }
  return line + std::to_string(d.info.keyLength) + " --layout " +
         shell_word(d.info.layout);
}

void print_indented(std::string_view line) {
  std::cerr << "ordx:   " << line << '\n';
}

}  // namespace

namespace {

// The codes by which a put says that it ran out of room, among other
// things; the saved error word tells which.
bool short_of_room(int16_t code) {
  return code == ORD_DISK_FULL || code == ORDX_CODE_PUT_SECONDARY_FAILED;
}

}  // namespace

bool dataset_full(int16_t code, int word) {
  return word == ORD_DETAIL_DATASET_FULL && short_of_room(code);
}

bool disk_full(int16_t code, int word) {
  return word == ORD_DETAIL_DISK_FULL && short_of_room(code);
}

FullDataset full_dataset_of(const DatasetSession& session) {
  FullDataset d;
  d.name = session.name();
  d.known = read_dataset_info_quietly(session, d.info) == ORD_OK;
  return d;
}

std::string full_dataset_reason(const FullDataset& d, int16_t code) {
  std::string text = "the dataset is full: it holds at most 16,379 pages";
  if (d.known && d.info.pageSize != 0) {
    // 16,379 pages are a little under 16,384, which is page size / 64 MiB.
    text += " of " + std::to_string(d.info.pageSize) + " bytes (" +
            std::to_string(d.info.pageSize / 64) + " MiB)";
  }
  text += code == ORDX_CODE_PUT_SECONDARY_FAILED
              ? ", and the record fits but an index key of its secondary "
                "keys needs a page more than are left"
              : ", and the record needs more pages than are left";
  return text;
}

void print_full_dataset_advice(const FullDataset& d,
                               std::string_view after_compact,
                               std::string_view reload_goal,
                               const std::vector<std::string>& reload) {
  std::cerr << "ordx: to go on, compact the dataset and " << after_compact
            << ":\n";
  print_indented("ordx compact " + shell_word(d.name));
  if (d.known && d.info.pageSize >= kLargestPageSize) {
    std::cerr << "ordx: or delete records it no longer needs, or spread them "
                 "over more datasets: its pages are of "
              << kLargestPageSize << " bytes, the largest there are\n";
    return;
  }
  std::cerr << "ordx: or make a dataset of larger pages and " << reload_goal
            << ":\n";
  print_indented(create_command(d));
  for (const std::string& line : reload) print_indented(line);
}

int report_full_dataset(const DatasetSession& session, std::string_view what,
                        int16_t code) {
  const FullDataset d = full_dataset_of(session);
  std::cerr << "ordx: " << what << ": " << full_dataset_reason(d, code)
            << ", so nothing was stored [" << code_name(code) << "]\n";
  const std::string name = shell_word(d.name);
  print_full_dataset_advice(d, "try again", "move the records into it",
                            {"ordx export " + name + " --with-notes > rows.csv",
                             "ordx import NEW rows.csv --with-notes"});
  return kExitFailure;
}

}  // namespace tools
