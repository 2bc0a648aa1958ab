// tools/commands/recover.cc - `ordx recover`: brings a dataset's files up to
// the log a crash left (an open and a close), or, on request, sets aside a
// log that the files refuse, so that they open as they stand. Part of the
// command-line tool.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include "recmgr/files/dataset_names.h"
#include "tools/commands/commands.h"
#include "tools/support/closed_dataset.h"
#include "tools/support/dataset_session.h"
#include "tools/support/exit_status.h"
#include "tools/support/report.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

struct RecoverOptions {
  std::string name;
  bool discardLog = false;
  bool yes = false;
};

// A name beside the log that no file has yet: NAME.OXJ.discarded, then
// .discarded.2 and on.
fs::path set_aside_name(const fs::path& log) {
  std::error_code ignored;
  fs::path candidate = log.string() + ".discarded";
  for (int n = 2; fs::exists(candidate, ignored); ++n) {
    candidate = log.string() + ".discarded." + std::to_string(n);
  }
  return candidate;
}

int discard_log(const RecoverOptions& options,
                const recmgr::files::DatasetNames& names) {
  std::error_code error;
  if (!fs::exists(names.journal, error)) {
    std::cout << "the dataset '" << options.name << "' has no log\n";
    return kExitOk;
  }
  note_log_to_replay(names);
  if (!options.yes) {
    return report_usage(
        "--discard-log sets aside the log and every call it holds; the "
        "files then open as they are without them: add --yes to do it");
  }
  const fs::path aside = set_aside_name(names.journal);
  fs::rename(names.journal, aside, error);
  if (error) {
    return report_tool_failure(std::string("the log ") + names.journal +
                               " cannot be set aside: " + error.message());
  }
  std::cout << "the log was set aside as " << aside.string() << "\n";
  return kExitOk;
}

int run_recover(const RecoverOptions& options) {
  recmgr::files::DatasetNames names;
  if (recmgr::files::derive_dataset_names(options.name, names) != 0) {
    return report_usage("'" + options.name + "' cannot name a dataset's files");
  }
  if (options.discardLog) {
    if (const int status = refuse_absent_or_busy(options.name, names);
        status != kExitOk) {
      return status;
    }
    return discard_log(options, names);
  }
  // An open replays what the log holds; the close leaves the files whole.
  return with_dataset(options.name, [&](DatasetSession&) {
    std::cout << "the dataset '" << options.name
              << "' opens: its files hold every call of its log\n";
    return kExitOk;
  });
}

}  // namespace

Command add_recover_command(CLI::App& app) {
  auto options = std::make_shared<RecoverOptions>();
  CLI::App* sub = app.add_subcommand(
      "recover",
      "Replay the log a crash left into the files, or set aside a log that "
      "does not belong to them");
  sub->add_option("NAME", options->name, "The dataset's name or path")
      ->required();
  sub->add_flag("--discard-log", options->discardLog,
                "Set the log aside under another name, so that the files "
                "open as they are without the calls it holds");
  sub->add_flag("--yes", options->yes, "Confirm --discard-log");
  return {sub, [options] { return run_recover(*options); }};
}

}  // namespace tools
