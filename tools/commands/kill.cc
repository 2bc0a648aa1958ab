// tools/commands/kill.cc - `ordx kill`: deletes a dataset's files (ODXKILL).
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "include/ordxmgr.h"
#include "tools/commands/commands.h"
#include "tools/support/dataset_session.h"
#include "tools/support/exit_status.h"
#include "tools/support/host_values.h"
#include "tools/support/report.h"

namespace tools {
namespace {

int run_kill(const std::string& name) {
  // The name is converted and checked before any call, so a name that cannot be held returns its
  // status and no file is touched.
  const HostString path(name);
  if (const int status = check_argument("NAME", name, path); status != 0) {
    return status;
  }
  // A dataset open elsewhere is not touched; --wait tries again.
  int16_t rc = ORD_OK;
  // The lambda maps only ORD_ACCESS_DENIED to kExitBusy, so retry_while_busy can tell busy from
  // every other outcome. rc keeps the last call's code for the checks below.
  const int status = retry_while_busy([&] {
    rc = ODXKILL(path.get());
    return rc == ORD_ACCESS_DENIED ? kExitBusy : kExitOk;
  });
  // Busy is checked first because rc is then ORD_ACCESS_DENIED, and report_code would otherwise
  // report it as a plain failure.
  if (status == kExitBusy) return report_busy(name);
  if (rc != ORD_OK) return report_code("cannot kill '" + name + "'", rc);
  return kExitOk;
}

}  // namespace

Command add_kill_command(CLI::App& app) {
  auto name = std::make_shared<std::string>();
  CLI::App* sub = app.add_subcommand(
      "kill", "Delete the files of a dataset that nobody has open");
  sub->add_option("NAME", *name, "The dataset's name or path")->required();
  return {sub, [name] { return run_kill(*name); }};
}

}  // namespace tools
