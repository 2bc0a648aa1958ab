// tools/support/dataset_session.cc - opening and closing the dataset of a
// command, waiting while another program holds it, and what ordx says when an
// export on it fails.
#include "tools/support/dataset_session.h"

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "include/ordxmgr.h"
#include "tools/support/exit_status.h"
#include "tools/support/full_dataset.h"
#include "tools/support/host_values.h"
#include "tools/support/report.h"

namespace tools {
namespace {

// Seconds that open() keeps retrying a busy dataset. 0 makes wait_a_moment refuse at once, so
// there is a single attempt. set_busy_wait writes it; wait_a_moment and report_busy read it.
double g_busy_wait = 0;

// What a log refusal's diagnostic says of the log.
const char* log_refusal_text(int word) {
  // Only the three log-refusal words reach here; anything but OLDER or NEWER reads as another
  // dataset's log.
  switch (word) {
    case ORD_DIAG_LOG_OLDER:
      return "older than the files";
    case ORD_DIAG_LOG_NEWER:
      return "newer than the files (they are an older copy)";
    default:
      return "another dataset's";
  }
}

// What the open diagnostic `word` says happened last during an open.
std::string diagnostic_meaning(int word) {
  // A word at or above the map base is taken as a map-file error before the data range is tried.
  // The rest of the word is the DOS error: base + 2 prints "DOS error 2".
  if (word >= ORD_DIAG_MAP_OPEN_BASE) {
    return std::string("the map file cannot be opened (DOS error ") +
           std::to_string(word - ORD_DIAG_MAP_OPEN_BASE) + ")";
  }
  if (word >= ORD_DIAG_DATA_MISSING_BASE) {
    return std::string("the data file is missing or unusable (DOS error ") +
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
    case ORD_DIAG_LOG_OTHER_DATASET:
    case ORD_DIAG_LOG_OLDER:
    case ORD_DIAG_LOG_NEWER:
      return std::string("the log beside the files is ") +
             log_refusal_text(word) +
             "; nothing was changed (ordx recover NAME --discard-log --yes "
             "sets it aside)";
    case ORD_DIAG_LOG_LINKED:
      return "the log's name is a symbolic link, which is never followed; "
             "remove the link";
    case ORD_DIAG_LOG_NO_ROOM:
      return "there is no room on the disk to replay the log a crash left; "
             "free space or move the dataset's files, then open it again";
    case ORD_DIAG_SWAP_LINKED:
      return "a compaction's swap record or new file (NAME.OXC, .NXD, .NXF, "
             ".NXM) is a symbolic link, which is never followed; remove the "
             "link";
    case ORD_DIAG_SWAP_MISMATCH:
      return "a compaction's new file is not as long as its swap record "
             "says; nothing was changed";
    case ORD_DIAG_SWAP_FAILED:
      return "the swap a compaction committed cannot be finished (a rename "
             "or delete failed); the next open tries again";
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
    return std::string("the files were reached (lock support ") +
           std::to_string(word - ORD_DIAG_LOCK_PROBE_BASE) + ")";
  }
  // An empty meaning makes open_diagnostic_text show the number alone.
  return {};
}

}  // namespace

bool open_elsewhere(std::string_view name, int16_t code, int diagnostic) {
  // DOS error 32, a sharing violation: another program has the map file.
  if (code == ORD_DOS_ERROR && diagnostic == ORD_DIAG_MAP_OPEN_BASE + 32) {
    return true;
  }
  // Every remaining busy case needs ORD_ACCESS_DENIED.
  if (code != ORD_ACCESS_DENIED) return false;
  if (diagnostic == ORD_DIAG_LOCK_FILE_HELD ||
      diagnostic == ORD_DIAG_LOCK_PROBE_BASE + 2) {
    return true;
  }
  std::error_code ignored;
  // Access denied with probe answer 0 is also what a missing map file gives. It counts as busy
  // only when both the .OXM and .OXL files exist. A filesystem error leaves exists() false, so a
  // failed check reads as not busy.
  return diagnostic == ORD_DIAG_LOCK_PROBE_BASE &&
         std::filesystem::exists(dataset_file(name, 'M'), ignored) &&
         std::filesystem::exists(dataset_file(name, 'L'), ignored);
}

bool no_dataset(int16_t code, int diagnostic) {
  // DOS error 2 (file) or 3 (path) on the data file means nothing is there to open.
  return code == ORD_DOS_ERROR &&
         (diagnostic == ORD_DIAG_DATA_MISSING_BASE + 2 ||
          diagnostic == ORD_DIAG_DATA_MISSING_BASE + 3);
}

void set_busy_wait(double seconds) { g_busy_wait = seconds; }
double busy_wait() { return g_busy_wait; }

double steady_seconds() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool wait_a_moment(double started) {
  // Elapsed time is measured from `started`, so --wait bounds all tries together: with 1 s about
  // ten tries run, 100 ms apart.
  if (steady_seconds() - started >= g_busy_wait) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return true;
}

std::string dataset_file(std::string_view name, char letter) {
  std::filesystem::path path{std::string(name)};
  // The name's own extension is replaced, so "stock.db" with 'M' gives "stock.OXM".
  path.replace_extension(std::string(".OX") + letter);
  std::error_code ignored;
  const std::filesystem::path full = std::filesystem::absolute(path, ignored);
  // When absolute() fails it sets the error code and returns an empty path, and the relative path
  // is used instead.
  return full.empty() ? path.string() : full.string();
}

int report_busy(std::string_view name) {
  std::string message = std::string("cannot open '") + std::string(name) +
                        "': it is open in another program (which holds " +
                        dataset_file(name, 'L') + "); ";
  if (g_busy_wait > 0) {
    std::ostringstream waited;
    // A stream prints 2.5 as "2.5", without the trailing zeros std::to_string would add.
    waited << g_busy_wait;
    message += std::string("still open after waiting ") + waited.str() + " s";
  } else {
    message += "ordx --wait SECONDS waits for it to be closed";
  }
  return report_status(message, kExitBusy);
}

int take_open_diagnostic_word() {
  // Handle 0 asks for the open diagnostic rather than a dataset's word. A failed read counts as no
  // diagnostic, 0.
  const int16_t none = 0;
  int16_t word = 0;
  if (ODXEXTENDEDERROR(&none, &word) != ORD_OK) return 0;
  return word;
}

std::string open_diagnostic_text(int word) {
  if (word == 0) return {};
  std::string text = std::string("open diagnostic ") + std::to_string(word);
  if (const std::string meaning = diagnostic_meaning(word); !meaning.empty()) {
    text += std::string(": ") + meaning;
  }
  return text;
}

std::string take_open_diagnostic() {
  return open_diagnostic_text(take_open_diagnostic_word());
}

DatasetSession::~DatasetSession() {
  // close() clears open_ first, so a dataset is never closed twice; its status is dropped because
  // close() has already reported it.
  if (open_) (void)close();  // a failure is reported there
}

int DatasetSession::open(std::string_view name) {
  name_ = name;
  const HostString path(name);
  // A name that check_argument refuses is reported there and no open is tried.
  if (const int status = check_argument("NAME", name, path); status != 0) {
    return status;
  }
  int16_t code = ORD_OK;
  int diagnostic = 0;
  // `code` and `diagnostic` are captured by reference, so after the loop they hold the last
  // attempt's values.
  const int status = retry_while_busy([&] {
    // A diagnostic left by an earlier call would be taken for this open's.
    (void)take_open_diagnostic_word();
    code = ODXOPEN(path.get(), &handle_);
    // A successful open leaves no diagnostic to read, so none is taken.
    diagnostic = code == ORD_OK ? 0 : take_open_diagnostic_word();
    return open_elsewhere(name, code, diagnostic) ? kExitBusy : kExitOk;
  });
  // open_elsewhere is false for ORD_OK, so a success always ends the loop with kExitOk.
  if (code == ORD_OK) {
    open_ = true;
    return kExitOk;
  }
  // kExitBusy arrives here only once the --wait time has run out.
  if (status == kExitBusy) return report_busy(name_);
  return report_open_failure(code, diagnostic);
}

int DatasetSession::report_open_failure(int16_t code, int diagnostic) const {
  const std::string what = std::string("cannot open '") + name_ + "'";
  if (no_dataset(code, diagnostic)) {
    return report_tool_failure(what + ": there is no dataset there (no file " +
                               dataset_file(name_, 'D') + ") [" +
                               code_name(code) + "]");
  }
  // open_elsewhere took this same pair as busy only when both files exist. Here they do not, so
  // the map file is what is missing.
  if (code == ORD_ACCESS_DENIED && diagnostic == ORD_DIAG_LOCK_PROBE_BASE) {
    return report_tool_failure(
        what + ": the map file " + dataset_file(name_, 'M') +
        " is missing or cannot be read [" + code_name(code) + "]");
  }
  // The files are sound; the log beside them is not theirs.
  if (diagnostic >= ORD_DIAG_LOG_OTHER_DATASET &&
      diagnostic <= ORD_DIAG_LOG_NEWER) {
    return report_tool_failure(what + ": " + open_diagnostic_text(diagnostic) +
                               " [" + code_name(code) + "]");
  }
  return report_code(what, code, open_diagnostic_text(diagnostic));
}

int DatasetSession::close() {
  // Cleared before ODXCLOSE, so neither a failed close nor the destructor tries the handle again.
  open_ = false;
  // A close releases the handle even when it fails, so there is no DOS
  // error word left to ask for.
  if (const int16_t rc = ODXCLOSE(&handle_); rc != ORD_OK) {
    return report_code(std::string("cannot close '") + name_ + "'", rc);
  }
  return kExitOk;
}

ErrorWord DatasetSession::take_error_word() const {
  ErrorWord w;
  // `read` is ODXEXTENDEDERROR's own code; `word` means something only when it is ORD_OK.
  w.read = ODXEXTENDEDERROR(&handle_, &w.word);
  return w;
}

int DatasetSession::report(std::string_view what, int16_t code) const {
  // This form reads and clears the word, so each failure should be reported through it only once.
  return report(what, code, take_error_word());
}

int DatasetSession::report(std::string_view what, int16_t code,
                           ErrorWord w) const {
  std::string detail;
  // An unreadable word is checked first, since the full-dataset and full-disk tests both depend on
  // the word. A zero word leaves the detail empty.
  if (w.read != ORD_OK) {
    detail = std::string("DOS error word unavailable: ") + code_name(w.read);
  } else if (dataset_full(code, w.word)) {
    return report_full_dataset(*this, what, code);
  } else if (disk_full(code, w.word)) {
    return report_status(std::string(what) +
                             ": the disk that holds the dataset is full, so "
                             "nothing was stored; free some space on it and "
                             "try again [" +
                             code_name(code) + "]",
                         kExitFailure);
  } else if (w.word != 0) {
    detail = std::string("DOS error word ") + std::to_string(w.word);
  }
  return report_code(what, code, detail);
}

}  // namespace tools
