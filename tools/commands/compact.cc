// tools/commands/compact.cc - `ordx compact`: a dataset rewritten with its
// pages filled, in key order (ODXCOMPACT), and its size before and after.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "include/ordxmgr.h"
#include "recmgr/format/header_format.h"
#include "tools/commands/commands.h"
#include "tools/support/dataset_session.h"
#include "tools/support/exit_status.h"
#include "tools/support/host_values.h"
#include "tools/support/record_line.h"
#include "tools/support/report.h"

namespace tools {
namespace {

struct CompactOptions {
  std::string name;
  int pageSize = 0;  // 0: the dataset's own
};

// The bytes of the data, first-key and map files of dataset `name` (a
// file that is not there counts 0).
uint64_t dataset_bytes(const std::string& name) {
  uint64_t total = 0;
  for (const char letter : {'D', 'F', 'M'}) {
    std::error_code error;
    const auto size =
        std::filesystem::file_size(dataset_file(name, letter), error);
    if (!error) total += size;
  }
  return total;
}

// `after` / `before` with three decimals.
std::string ratio_text(uint64_t before, uint64_t after) {
  if (before == 0) return "-";
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.3f",
                      static_cast<double>(after) / static_cast<double>(before));
  return text;
}

// What ordx says of a compaction that failed with `code`.
int report_failure(const std::string& name, int16_t code, int diagnostic) {
  const std::string what = "cannot compact '" + name + "'";
  if (no_dataset(code, diagnostic)) {
    return report_tool_failure(what + ": there is no dataset there (no file " +
                               dataset_file(name, 'D') + ") [" +
                               code_name(code) + "]");
  }
  if (code == ORD_DOS_ERROR && diagnostic == 0) {
    return report_code(what, code,
                       "a file of the dataset, or a name beside it that the "
                       "compaction writes (NAME.NXD, .NXF, .NXM, .OXC), is a "
                       "symbolic link or cannot be replaced");
  }
  return report_code(what, code, open_diagnostic_text(diagnostic));
}

int run_compact(const CompactOptions& o) {
  if (o.pageSize != 0 && !recmgr::format::is_creatable_page_size(o.pageSize)) {
    return report_usage("--page-size " + std::to_string(o.pageSize) +
                        " is not offered: a page size is a power of two "
                        "from 1024 to 32768 (0 keeps the dataset's)");
  }
  const HostString path(o.name);
  if (const int status = check_argument("NAME", o.name, path); status != 0) {
    return status;
  }
  const uint64_t before = dataset_bytes(o.name);
  const int32_t page_size = o.pageSize;
  int16_t code = ORD_OK;
  int diagnostic = 0;
  // A dataset open elsewhere is not touched; --wait tries again.
  const int status = retry_while_busy([&] {
    (void)take_open_diagnostic_word();
    code = ODXCOMPACT(path.get(), &page_size);
    // The compaction's open sets the diagnostic; a failure after the open
    // leaves the one of a successful open, which says nothing more.
    diagnostic = code == ORD_OK ? 0 : take_open_diagnostic_word();
    if (diagnostic >= ORD_DIAG_LOCK_PROBE_BASE &&
        diagnostic <= ORD_DIAG_LOCK_PROBE_BASE + 3 &&
        !open_elsewhere(o.name, code, diagnostic)) {
      diagnostic = 0;
    }
    return open_elsewhere(o.name, code, diagnostic) ? kExitBusy : kExitOk;
  });
  if (status == kExitBusy) return report_busy(o.name);
  if (code != ORD_OK) return report_failure(o.name, code, diagnostic);
  const uint64_t after = dataset_bytes(o.name);
  print_line({"bytes before", std::to_string(before)});
  print_line({"bytes after", std::to_string(after)});
  print_line({"ratio", ratio_text(before, after)});
  return kExitOk;
}

}  // namespace

Command add_compact_command(CLI::App& app) {
  auto o = std::make_shared<CompactOptions>();
  CLI::App* sub = app.add_subcommand(
      "compact",
      "Rewrite a closed dataset with its pages filled, in key order, and "
      "print its bytes (data, first-key and map files) before and after");
  sub->add_option("NAME", o->name, "The dataset's name or path")->required();
  sub->add_option("--page-size", o->pageSize,
                  "Bytes per page of the rewritten dataset: 1024, 2048, "
                  "4096, 8192, 16384 or 32768; 0 keeps its page size")
      ->capture_default_str();
  return {sub, [o] { return run_compact(*o); }};
}

}  // namespace tools
