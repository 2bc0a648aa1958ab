// recmgr/pager/journal.h - the write-ahead log file of one open dataset:
// made at its first record, appended one record per changing call, forced
// to the disk and emptied at a checkpoint, removed at the close. Part of
// the pager; the record format is in log_format.h.
#ifndef ORDX_RECMGR_PAGER_JOURNAL_H
#define ORDX_RECMGR_PAGER_JOURNAL_H

#include <cstdint>
#include <span>
#include <string>

#include "recmgr/pager/log_format.h"

namespace recmgr::pager {

class Journal {
 public:
  explicit Journal(std::string path);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Starts the next record in `record` (this log's generation, the next
  // sequence number).
  void begin_record(LogRecordBuilder& record) const;
  // Appends a finished record in one write, making the file first when
  // there is none. False when it cannot be made or written whole; the log
  // then ends where it did before.
  [[nodiscard]] bool append(std::span<const uint8_t> record);
  // Forces the records to the disk, and the directory entry of a log made
  // since the last sync, so that a power loss cannot take the log away
  // from under the writes into the files that follow. False on failure.
  [[nodiscard]] bool sync();
  // Empties the log once its records are in the dataset's files, and forces
  // the cut to the disk; the next record starts a new generation. False on
  // failure.
  [[nodiscard]] bool reset();
  // Closes and deletes the file, when there is one. False when it stays.
  [[nodiscard]] bool remove();

  bool has_records() const { return size_ != 0; }
  uint64_t size() const { return size_; }
  bool made() const { return file_ != 0; }

 private:
  std::string path_;
  uint16_t file_ = 0;
  uint64_t size_ = 0;
  uint32_t generation_ = 0;
  uint32_t sequence_ = 0;  // of the last record appended
  bool entryCommitted_ = false;  // the directory holds the file for good
};

// A generation number not likely to have been used in this log before.
uint32_t fresh_generation();

}  // namespace recmgr::pager

#endif  // ORDX_RECMGR_PAGER_JOURNAL_H
