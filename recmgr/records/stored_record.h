// recmgr/records/stored_record.h - reading a record by its index key, and
// owning the record data blocks the engine delivers. Part of the record
// operations layer.
#ifndef ORDX_RECMGR_RECORDS_STORED_RECORD_H
#define ORDX_RECMGR_RECORDS_STORED_RECORD_H

#include <cstdint>
#include <memory>
#include <span>

#include "recmgr/files/control_block.h"

namespace recmgr::records {

// A record data block (length word, then the data; handle 0 for a record
// without data), freed with the object.
class RecordBlock {
 public:
  RecordBlock() = default;
  ~RecordBlock() { reset(); }
  RecordBlock(const RecordBlock&) = delete;
  RecordBlock& operator=(const RecordBlock&) = delete;

  uint16_t handle() const { return handle_; }
  // Where the engine or the encoder stores a new block's handle.
  uint16_t& slot() { return handle_; }
  void reset();

 private:
  uint16_t handle_ = 0;
};

// The data of a record data block, locked for as long as the object
// lives; empty for handle 0 or a block that cannot be locked. The length
// word is not trusted beyond the block.
class RecordData {
 public:
  explicit RecordData(uint16_t handle);
  ~RecordData();
  RecordData(const RecordData&) = delete;
  RecordData& operator=(const RecordData&) = delete;

  // False when a block was given but could not be locked.
  bool usable() const { return usable_; }
  std::span<const uint8_t> data() const { return data_; }

 private:
  uint16_t handle_ = 0;
  bool usable_ = true;
  std::span<const uint8_t> data_;
};

// Finds the record stored under `index_key` (from the primary key's
// remembered place when the record is the one its last step reached,
// step_memo.h) and delivers its data into `block`: 0, 1 (ORD_NOT_FOUND) when no
// record starts under that key, the code a failed search left in lastError, or
// a code of deliver_record. REQUIRES: `cb` is attached; `index_key` holds 1 to
// 255 bytes; `block` holds no block.
[[nodiscard]] int find_stored_record(files::ControlBlock& cb,
                                     std::span<const uint8_t> index_key,
                                     RecordBlock& block);

// find_stored_record without a record data block: `data` views the
// record's data (engine::view_record; `gathered` holds a record of several
// fragments), valid until the cursor's page changes. The same returns but
// those of a block that cannot be had.
// REQUIRES: as find_stored_record.
[[nodiscard]] int find_stored_data(files::ControlBlock& cb,
                                   std::span<const uint8_t> index_key,
                                   std::unique_ptr<uint8_t[]>& gathered,
                                   std::span<const uint8_t>& data);

}  // namespace recmgr::records

#endif  // ORDX_RECMGR_RECORDS_STORED_RECORD_H
