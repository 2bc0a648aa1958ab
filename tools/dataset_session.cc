// tools/dataset_session.cc - opening and closing the dataset of a command,
// and what ordx says when an export on it fails.
#include "tools/dataset_session.h"

#include "include/ordxmgr.h"
#include "tools/exit_status.h"
#include "tools/host_values.h"
#include "tools/report.h"

namespace tools {
namespace {

// What the open diagnostic `word` says happened last during an open.
std::string diagnostic_meaning(int word) {
  if (word >= ORD_DIAG_MAP_OPEN_BASE) {
    return "the map file cannot be opened (DOS error " +
           std::to_string(word - ORD_DIAG_MAP_OPEN_BASE) + ")";
  }
  if (word >= ORD_DIAG_DATA_MISSING_BASE) {
    return "the data file is missing or unusable (DOS error " +
           std::to_string(word - ORD_DIAG_DATA_MISSING_BASE) + ")";
  }
  switch (word) {
    case ORD_DIAG_LOCK_FILE_HELD:
      return "the dataset is open elsewhere";
    case ORD_DIAG_NO_DRIVE:
      return "the drive of the lock file is unknown";
    case ORD_DIAG_LOCK_FILE_NOT_MADE:
      return "the lock file cannot be made";
    case ORD_DIAG_NO_FULL_PATH:
      return "the name cannot be made a full path";
    case ORD_DIAG_REOPEN_DATA:
      return "the data file cannot be reopened";
    case ORD_DIAG_REOPEN_MAP:
      return "the map file cannot be reopened";
    case ORD_DIAG_LOG_REPLAY:
      return "the log a crash left cannot be replayed into the files";
    case ORD_DIAG_UNDO_DATA_CLOSED:
      return "the data file was not open when a failed attach was undone";
    case ORD_DIAG_UNDO_MAP_CLOSED:
      return "the map file was not open when a failed attach was undone";
    default:
      break;
  }
  // Stored once the lock file exists: the failure came after the files
  // were reached. The lock probe answers 0 to 3.
  if (word >= ORD_DIAG_LOCK_PROBE_BASE &&
      word <= ORD_DIAG_LOCK_PROBE_BASE + 3) {
    return "the files were reached (lock support " +
           std::to_string(word - ORD_DIAG_LOCK_PROBE_BASE) + ")";
  }
  return {};
}

}  // namespace

std::string take_open_diagnostic() {
  const int16_t none = 0;
  int16_t word = 0;
  if (ODXEXTENDEDERROR(&none, &word) != ORD_OK || word == 0) return {};
  std::string text = "open diagnostic " + std::to_string(word);
  if (const std::string meaning = diagnostic_meaning(word); !meaning.empty()) {
    text += ": " + meaning;
  }
  return text;
}

DatasetSession::~DatasetSession() {
  if (open_) (void)close();  // a failure is reported there
}

int DatasetSession::open(std::string_view name) {
  name_ = name;
  const HostString path(name);
  if (const int status = check_argument("NAME", name, path); status != 0) {
    return status;
  }
  // A diagnostic left by an earlier call would be taken for this open's.
  (void)take_open_diagnostic();
  if (const int16_t rc = ODXOPEN(path.get(), &handle_); rc != ORD_OK) {
    return report_code("cannot open '" + name_ + "'", rc,
                       take_open_diagnostic());
  }
  open_ = true;
  return kExitOk;
}

int DatasetSession::close() {
  open_ = false;
  // A close releases the handle even when it fails, so there is no DOS
  // error word left to ask for.
  if (const int16_t rc = ODXCLOSE(&handle_); rc != ORD_OK) {
    return report_code("cannot close '" + name_ + "'", rc);
  }
  return kExitOk;
}

int DatasetSession::report(std::string_view what, int16_t code) const {
  int16_t word = 0;
  std::string detail;
  const int16_t rc = ODXEXTENDEDERROR(&handle_, &word);
  if (rc != ORD_OK) {
    detail = "DOS error word unavailable: " + code_name(rc);
  } else if (word != 0) {
    detail = "DOS error word " + std::to_string(word);
  }
  return report_code(what, code, detail);
}

}  // namespace tools
