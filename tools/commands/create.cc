// tools/commands/create.cc - `ordx create`: a new, empty dataset (ODXCREATEEX).
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "include/ordxmgr.h"
#include "recmgr/format/header_format.h"
#include "tools/commands/commands.h"
#include "tools/support/dataset_session.h"
#include "tools/support/exit_status.h"
#include "tools/support/host_values.h"
#include "tools/support/layout_check.h"
#include "tools/support/report.h"

namespace tools {
namespace {

// The defaults are kDefaultKeyLength (32), kDefaultLayout ("$") and the record manager's created
// page size. The options below bind to these fields, so an option that is not given keeps its
// default.
struct CreateOptions {
  std::string name;
  int keyLength = kDefaultKeyLength;
  std::string layout = kDefaultLayout;
  int pageSize = recmgr::format::kCreatedPageSize;
};

// The key length and the layout checked before the create, the layout by
// the record manager's own rules: it refuses what does not fit without
// saying why.
int check_create_options(const CreateOptions& o) {
  // The page size is checked first, so a size that is not offered is reported before anything
  // about the key length or the layout.
  if (!recmgr::format::is_creatable_page_size(o.pageSize)) {
    return report_usage("--page-size " + std::to_string(o.pageSize) +
                        " is not offered: a page size is a power of two "
                        "from 1024 to 32768");
  }
  // Only the upper bound is checked here, because CLI::PositiveNumber has already refused 0 and
  // negatives at parse time. So --key-length 300 stops here, and --key-length 0 never gets this
  // far.
  if (o.keyLength > kMaxKeyLength) {
    return report_usage(std::string("--key-length ") +
                        std::to_string(o.keyLength) +
                        " is too long: a dataset stores keys of at most " +
                        std::to_string(kMaxKeyLength) +
                        " bytes (a first-key slot holds 255 bytes, three of "
                        "them its own)");
  }
  recmgr::format::LayoutSummary summary;
  // check_layout_text returns an empty text when the layout fits with the key length; otherwise it
  // returns the reason, which is quoted after the layout.
  if (const std::string why = check_layout_text(o.layout, o.keyLength, summary);
      !why.empty()) {
    return report_usage(std::string("--layout '") + o.layout +
                        "' cannot be stored: " + why);
  }
  return kExitOk;
}

// Every check runs before the dataset is touched: the options first, then the host-string form of
// each argument. Any nonzero status is returned unchanged.
int run_create(const CreateOptions& o) {
  if (const int status = check_create_options(o); status != 0) return status;
  const HostString path(o.name);
  const HostString layout(o.layout);
  if (const int status = check_argument("NAME", o.name, path); status != 0) {
    return status;
  }
  if (const int status = check_argument("--layout", o.layout, layout);
      status != 0) {
    return status;
  }
  // The narrowing cast keeps the value, since check_create_options has bounded it by kMaxKeyLength
  // and the parser has made it positive.
  const auto key_length = static_cast<int16_t>(o.keyLength);
  const int32_t page_size = o.pageSize;
  // The create opens the new dataset once; its diagnostic tells of that.
  (void)take_open_diagnostic();
  // On failure, the diagnostic passed on is the one this create's open left, because any older one
  // was taken and dropped just before the call.
  if (const int16_t rc =
          ODXCREATEEX(path.get(), &key_length, layout.get(), &page_size);
      rc != ORD_OK) {
    return report_code(std::string("cannot create '") + o.name + "'", rc,
                       take_open_diagnostic());
  }
  return kExitOk;
}

}  // namespace

Command add_create_command(CLI::App& app) {
  // The options are held by a shared pointer so that the fields the parser writes outlive this
  // function and stay the ones the run lambda reads.
  auto o = std::make_shared<CreateOptions>();
  CLI::App* sub = app.add_subcommand(
      "create", "Make a new, empty dataset (its files NAME.OXD, .OXF, .OXM)");
  sub->add_option("NAME", o->name, "The dataset's name or path")->required();
  sub->add_option("--key-length", o->keyLength,
                  "Longest primary key in bytes (1 to 252)")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  sub->add_option("--layout", o->layout,
                  "Record layout: % & ! # @ numbers, $ string, $*n fixed "
                  "string, Xm before a string field makes it a secondary key")
      ->capture_default_str();
  sub->add_option("--page-size", o->pageSize,
                  "Bytes per page: 1024, 2048, 4096, 8192, 16384 or 32768. "
                  "A dataset holds at most 16,379 pages: 32 MiB at 2048, "
                  "512 MiB at 32768")
      ->capture_default_str();
  return {sub, [o] { return run_create(*o); }};
}

}  // namespace tools
