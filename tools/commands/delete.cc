// tools/commands/delete.cc - `ordx delete`: deletes the record under a
// primary key (ODXDELETE).
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "include/ordxmgr.h"
#include "tools/commands/commands.h"
#include "tools/support/dataset_session.h"
#include "tools/support/escape.h"
#include "tools/support/exit_status.h"
#include "tools/support/host_values.h"
#include "tools/support/key_refusal.h"
#include "tools/support/report.h"

namespace tools {
namespace {

struct DeleteOptions {
  std::string name;
  std::string key;
};

int run_delete(const DeleteOptions& o) {
  // The key is converted and checked before the dataset is opened. A key that check_argument
  // refuses returns its status, and the dataset is never touched.
  const HostString key(o.key);
  if (const int status = check_argument("KEY", o.key, key); status != 0) {
    return status;
  }
  return with_dataset(o.name, [&](DatasetSession& session) {
    if (const int16_t rc = ODXDELETE(session.handle(), key.get());
        rc != ORD_OK) {
      // The message shows the key through escape_bytes, while report_key_call also gets the raw
      // key.
      return report_key_call(
          session, "cannot delete '" + escape_bytes(o.key) + "'", rc, o.key);
    }
    return kExitOk;
  });
}

}  // namespace

Command add_delete_command(CLI::App& app) {
  // The options are shared so that the parser's bound fields live until the run lambda reads them.
  auto o = std::make_shared<DeleteOptions>();
  CLI::App* sub =
      app.add_subcommand("delete", "Delete the record under a primary key");
  sub->add_option("NAME", o->name, "The dataset's name or path")->required();
  sub->add_option("KEY", o->key, "The primary key")->required();
  return {sub, [o] { return run_delete(*o); }};
}

}  // namespace tools
