// tools/commands/check.cc - `ordx check`: the structural checker run over a
// closed dataset's files, the records and secondary index by the layout
// included; prints every finding, exit status 1 when any. A dataset that is
// not there or is open in another program is no finding: it gets the
// status the other commands give it.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "recmgr/check/check_dataset.h"
#include "recmgr/check/read_file.h"
#include "recmgr/files/dataset_names.h"
#include "tools/commands/commands.h"
#include "tools/support/closed_dataset.h"
#include "tools/support/exit_status.h"
#include "tools/support/json_output.h"
#include "tools/support/record_line.h"
#include "tools/support/report.h"

namespace tools {
namespace {

// The files of the dataset `name`, named as the record manager names them.
int dataset_files_of(const std::string& name,
                     recmgr::files::DatasetNames& names) {
  if (recmgr::files::derive_dataset_names(name, names) != 0) {
    return report_usage("'" + name + "' cannot name a dataset's files");
  }
  return kExitOk;
}

// A lock file stays while a dataset is open (or after its process died):
// the files may then be in the middle of a change.
void warn_if_locked(const char* lock_path) {
  std::error_code ignored;
  if (std::filesystem::exists(lock_path, ignored)) {
    std::cerr << "ordx: note: the lock file " << lock_path
              << " exists; the dataset may be open, and its files may be in "
                 "the middle of a change\n";
  }
}

void print_findings(const std::vector<recmgr::check::Problem>& problems) {
  for (const recmgr::check::Problem& p : problems) {
    print_line({recmgr::check::problem_kind_name(p.kind),
                p.page == 0 ? "-" : "page " + std::to_string(p.page),
                p.message});
  }
  std::cout << (problems.empty()
                    ? "sound"
                    : std::to_string(problems.size()) + " finding(s)")
            << '\n';
}

void print_findings_json(const std::vector<recmgr::check::Problem>& problems) {
  Json findings = Json::array();
  for (const recmgr::check::Problem& p : problems) {
    findings.push_back({{"kind", recmgr::check::problem_kind_name(p.kind)},
                        {"page", p.page == 0 ? Json(nullptr) : Json(p.page)},
                        {"message", json_bytes(p.message)}});
  }
  print_json({{"sound", problems.empty()}, {"findings", findings}});
}

int run_check(const std::string& name, bool json) {
  recmgr::files::DatasetNames names{};
  if (const int status = dataset_files_of(name, names); status != 0) {
    return status;
  }
  if (const int status = refuse_absent_or_busy(name, names); status != 0) {
    return status;
  }
  warn_if_locked(names.lock);
  note_log_to_replay(names);
  const std::vector<recmgr::check::Problem> problems =
      recmgr::check::check_dataset(
          {names.data, names.index, names.map, names.journal});
  if (json) {
    print_findings_json(problems);
  } else {
    print_findings(problems);
  }
  return problems.empty() ? kExitOk : kExitNotFound;
}

}  // namespace

Command add_check_command(CLI::App& app) {
  auto name = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  CLI::App* sub = app.add_subcommand(
      "check",
      "Check a closed dataset's files, and its records and secondary index "
      "by its layout: one line per finding (kind, page, what), then 'sound' "
      "or the number of findings");
  sub->add_option("NAME", *name, "The dataset's name or path")->required();
  sub->add_flag("--json", *json, "Print one JSON object");
  return {sub, [name, json] { return run_check(*name, *json); }};
}

}  // namespace tools
