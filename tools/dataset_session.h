// tools/dataset_session.h - one dataset opened by ordx for the length of a
// command, and the reports of the exports called on it. Part of the
// command-line tool.
#ifndef ORDX_TOOLS_DATASET_SESSION_H
#define ORDX_TOOLS_DATASET_SESSION_H

#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

class DatasetSession {
 public:
  DatasetSession() = default;
  // Closes a dataset still open; a failed close is reported.
  ~DatasetSession();
  DatasetSession(const DatasetSession&) = delete;
  DatasetSession& operator=(const DatasetSession&) = delete;

  // Opens the dataset `name` (ODXOPEN). Returns 0, or the exit status of
  // the failure it reported with the open diagnostic.
  int open(std::string_view name);

  // Closes the dataset (ODXCLOSE). Returns 0, or the exit status of the
  // failure it reported. REQUIRES: open() succeeded.
  int close();

  // The handle, as the exports take it. REQUIRES: open() succeeded.
  const int16_t* handle() const { return &handle_; }

  // Reports the failure `code` of the call `what` on this dataset, with the
  // dataset's DOS error word when it is not 0. Returns the exit status.
  int report(std::string_view what, int16_t code) const;

 private:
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

// The open diagnostic that ODXEXTENDEDERROR gives for handle 0, read and
// cleared, as words for people ("open diagnostic 1002: the data file cannot
// be found (DOS error 2)"); empty when it is 0 or cannot be read.
std::string take_open_diagnostic();

}  // namespace tools

#endif  // ORDX_TOOLS_DATASET_SESSION_H
