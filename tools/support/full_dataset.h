// tools/support/full_dataset.h - what ordx says when a put finds its dataset
// full (every one of its 16,379 page slots in use), and the ways on:
// compacting it, or a dataset of larger pages made with the same key length
// and layout. Part of the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_FULL_DATASET_H
#define ORDX_TOOLS_SUPPORT_FULL_DATASET_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/support/dataset_info.h"
#include "tools/support/dataset_session.h"

namespace tools {

// The largest page size a dataset can be created with.
inline constexpr uint16_t kLargestPageSize = 32768;

// Whether the ODXPUT failure `code`, with the saved error word `word` that
// ODXEXTENDEDERROR gave right after it, means that the dataset is full:
// ORD_DETAIL_DATASET_FULL after ORD_DISK_FULL or 348.
bool dataset_full(int16_t code, int word);

// Whether the ODXPUT failure `code`, with the saved error word `word`,
// means that the disk holding the dataset is full: ORD_DETAIL_DISK_FULL
// after ORD_DISK_FULL or 348.
bool disk_full(int16_t code, int word);

// What the messages tell of a full dataset: its name as given, and its
// information record (`known` false when ODXINFO failed: the messages then
// leave out the page size and point at `ordx info` for the rest).
struct FullDataset {
  std::string name;
  bool known = false;
  DatasetInfo info;
};

// Reads what the messages need of the open dataset of `session`.
FullDataset full_dataset_of(const DatasetSession& session);

// Why the put was refused, for a message: "the dataset is full: it holds
// at most 16,379 pages of 1024 bytes (16 MiB), and the record needs more
// pages than are left" (`code` 348: "..., and the record fits but an index
// key of its secondary keys needs a page more than are left").
std::string full_dataset_reason(const FullDataset& d, int16_t code);

// Prints the ways on to stderr: compact the dataset and then
// `after_compact`, or create a dataset NEW of larger pages with this one's
// key length and layout and run `reload` there (commands naming it NEW),
// which `reload_goal` says in words. At the largest page size it says that
// no larger one exists instead.
void print_full_dataset_advice(const FullDataset& d,
                               std::string_view after_compact,
                               std::string_view reload_goal,
                               const std::vector<std::string>& reload);

// Reports on stderr that the put `what` (`code` 11 or 348) found the
// dataset of `session` full, and what to do: compact it, or export the
// records and import them into a dataset of larger pages. Returns
// kExitFailure.
int report_full_dataset(const DatasetSession& session, std::string_view what,
                        int16_t code);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_FULL_DATASET_H
