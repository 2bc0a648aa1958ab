// recmgr/pager/journal.h - the write-ahead log file of one open dataset:
// made at its first record, appended one record per changing call, forced
// to the disk and emptied at a checkpoint, removed at the close. Part of
// the pager; the record format is in log_format.h.
#ifndef ORDX_RECMGR_PAGER_JOURNAL_H
#define ORDX_RECMGR_PAGER_JOURNAL_H

#include <cstdint>
#include <span>
#include <string>

#include "recmgr/format/log_format.h"
#include "recmgr/format/log_state.h"

namespace recmgr::pager {

// Room kept reserved past the log's end: more than a checkpoint's mark and
// the records of many calls.
inline constexpr uint64_t kLogHeadroom = uint64_t{1} << 20;

class Journal {
 public:
  explicit Journal(std::string path);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Starts the next record in `record` (this log's generation, the next
  // sequence number); the first record of a generation begins with `base`,
  // the state of the files the generation starts from (log_state.h).
  // REQUIRES: `base` is given when starts_generation().
  void begin_record(format::LogRecordBuilder& record,
                    const format::DatasetState* base) const;
  // Whether the next record is its generation's first.
  bool starts_generation() const { return sequence_ == 0; }
  // Appends a record that marks the state the files reach once every
  // record is applied, before a checkpoint writes them (then forced with
  // sync). False when it cannot be written whole.
  [[nodiscard]] bool append_target(const format::DatasetState& target);
  // Appends a finished record in one write, making the file first when
  // there is none (a new file, never through a symbolic link: a name taken
  // by anything is refused), with disk space for `ahead` bytes more kept
  // reserved past it. False when it cannot be made or written whole, or
  // the space cannot be had; the log then ends where it did before.
  [[nodiscard]] bool append(std::span<const uint8_t> record,
                            uint64_t ahead = 0);
  // Forces the records to the disk, and the directory entry of a log made
  // since the last sync, so that a power loss cannot take the log away
  // from under the writes into the files that follow. False on failure.
  [[nodiscard]] bool sync();
  // Empties the log once its records are in the dataset's files, and forces
  // the cut to the disk; the next record starts a new generation. False on
  // failure.
  [[nodiscard]] bool reset();
  // Empties the log without forcing anything, for a log whose sync failed
  // and whose bytes on the disk cannot be trusted any more: the next record
  // starts a new generation, and the next sync commits the directory entry
  // again. False when the file cannot be cut.
  [[nodiscard]] bool restart();
  // Closes and deletes the file, when there is one. False when it stays.
  [[nodiscard]] bool remove();

  // Keeps disk space reserved past the log's end for the records and the
  // checkpoint mark to come (at least kLogHeadroom). False when the disk
  // has not the room: a checkpoint should empty the log then.
  [[nodiscard]] bool reserve_ahead();

  bool has_records() const { return size_ != 0; }
  uint64_t size() const { return size_; }
  bool made() const { return file_ != 0; }

 private:
  // Reserves disk space for `bytes` more past the end, with headroom when
  // the disk has it. False when not even the bytes fit.
  bool make_room(uint64_t bytes);

  std::string path_;
  uint16_t file_ = 0;
  uint64_t size_ = 0;
  uint64_t reserved_ = 0;  // disk space reserved from the start
  uint32_t generation_ = 0;
  uint32_t sequence_ = 0;         // of the last record appended
  bool entry_committed_ = false;  // the directory holds the file for good
};

// A generation number not likely to have been used in this log before.
uint32_t fresh_generation();

}  // namespace recmgr::pager

#endif  // ORDX_RECMGR_PAGER_JOURNAL_H
