// tools/support/dataset_session.h - one dataset opened by ordx for the length
// of a command (waiting for another program to close it when --wait asks), and
// the reports of the exports called on it. Part of the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_DATASET_SESSION_H
#define ORDX_TOOLS_SUPPORT_DATASET_SESSION_H

#include <cstdint>
#include <string>
#include <string_view>

#include "include/ordxmgr.h"
#include "tools/support/exit_status.h"

namespace tools {

// How long an open waits while the dataset is open in another program
// (ordx --wait SECONDS); 0, the default, does not wait. Every command that
// opens a dataset or needs it closed honours it.
void set_busy_wait(double seconds);
double busy_wait();

// Calls `attempt` until it gives something other than kExitBusy or the
// --wait time has passed, a tenth of a second between tries; returns what
// it gave last. `attempt` reports nothing: the caller reports the result.
template <typename Attempt>
int retry_while_busy(Attempt attempt);

// The path of the file of dataset `name` with the extension .OX<letter>
// (the record manager replaces the name's extension), made absolute.
std::string dataset_file(std::string_view name, char letter);

// What ODXEXTENDEDERROR gave for an open dataset: its code, and the saved
// error word (what the last put ran out of: ORD_DETAIL_ values, or 0).
struct ErrorWord {
  int16_t read = ORD_OK;
  int16_t word = 0;
};

class DatasetSession {
 public:
  DatasetSession() = default;
  // Closes a dataset still open; a failed close is reported.
  ~DatasetSession();
  DatasetSession(const DatasetSession&) = delete;
  DatasetSession& operator=(const DatasetSession&) = delete;

  // Opens the dataset `name` (ODXOPEN), trying again while it is open in
  // another program and the --wait time lasts. Returns 0, or the exit
  // status of the failure it reported: kExitBusy when the dataset stayed
  // open elsewhere; kExitFailure, naming the data file looked for, when
  // there is no dataset; else the code in words with the open diagnostic.
  int open(std::string_view name);

  // Closes the dataset (ODXCLOSE). Returns 0, or the exit status of the
  // failure it reported. REQUIRES: open() succeeded.
  int close();

  // The handle, as the exports take it. REQUIRES: open() succeeded.
  const int16_t* handle() const { return &handle_; }
  // The dataset's name as the command was given it.
  const std::string& name() const { return name_; }

  // Reads and clears the dataset's saved error word (ODXEXTENDEDERROR).
  // REQUIRES: open() succeeded.
  ErrorWord take_error_word() const;

  // Reports the failure `code` of the call `what` on this dataset, with the
  // dataset's saved error word, which it reads, when it is not 0: a put
  // refused by a full dataset is reported as such, with what to do
  // (full_dataset.h). Returns the exit status.
  int report(std::string_view what, int16_t code) const;
  // The same with the word read already.
  int report(std::string_view what, int16_t code, ErrorWord word) const;

 private:
  int report_open_failure(int16_t code, int diagnostic) const;

  std::string name_;
  int16_t handle_ = 0;
  bool open_ = false;
};

// Opens `name`, runs `body(session)` and closes the dataset. Returns the
// status of a failed open, else body's status when it is not 0, else the
// close's.
template <typename Body>
int with_dataset(std::string_view name, Body body) {
  DatasetSession session;
  if (const int status = session.open(name); status != 0) return status;
  const int status = body(session);
  const int closed = session.close();
  return status != 0 ? status : closed;
}

// Whether an open of dataset `name` that gave `code` with the open
// diagnostic `diagnostic` was refused because another program holds the
// dataset: its lock file, byte 0 of its map file, or the map file itself
// (held deny-all while the dataset is open there, so that it cannot even
// be opened for reading: the same diagnostic as a missing map file, told
// apart by the files that are there), or a sharing violation on the map
// file.
bool open_elsewhere(std::string_view name, int16_t code, int diagnostic);

// Whether such an open found no data file where the name leads (DOS
// errors 2, file, and 3, path).
bool no_dataset(int16_t code, int diagnostic);

// The open diagnostic that ODXEXTENDEDERROR gives for handle 0, read and
// cleared (0 when it cannot be read).
int take_open_diagnostic_word();

// The open diagnostic `word` as words for people ("open diagnostic 1002:
// the data file cannot be found (DOS error 2)"); empty for 0.
std::string open_diagnostic_text(int word);

// Reads and clears the open diagnostic and gives open_diagnostic_text of it.
std::string take_open_diagnostic();

// Reports that the dataset `name` is open in another program (its lock
// file held) and returns kExitBusy.
int report_busy(std::string_view name);

// Sleeps a tenth of a second and tells whether the --wait time that began
// at `started` (seconds on the steady clock) still lasts.
bool wait_a_moment(double started);
double steady_seconds();

template <typename Attempt>
int retry_while_busy(Attempt attempt) {
  const double started = steady_seconds();
  for (;;) {
    const int status = attempt();
    if (status != kExitBusy || !wait_a_moment(started)) return status;
  }
}

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_DATASET_SESSION_H
