// recmgr/pager/file_image.h - one file of an open dataset as the pager
// holds it: blocks of the file in memory, the changes of the call in
// progress with what each block held before, and the changes committed
// to the log but not yet written to the file. Part of the pager.
//
// Block states (a block is kBlockSize bytes at block number x kBlockSize):
//
//   absent --load or first write--> clean --change in a call--> touched
//     ^                              |  ^                       |     |
//     +---------evict----------------+  +------undo_call--------+     |
//                                       |                             |
//                                       +--write_back-- dirty <-keep_call
//
// A call may tell the image that it shifts bytes within the file
// (note_move): the call's log record then carries the move, and only the
// bytes the move does not explain. The blocks a move reads or writes are
// held (touched, with nothing changed yet) until the call ends, and the
// blocks it writes into stay held (`moved`) until the file holds them: a
// checkpoint logs them whole before it writes the files (log_format.h).
//
// A touched block keeps its bytes from before the call (`before`) over the
// span of it the call has changed so far ([spanFrom, spanTo); the bytes
// outside it are as they were), so undo_call puts them back and the call's
// log record holds only the bytes that changed. A dirty block holds committed
// bytes the file lacks; it is never evicted. Bytes at or past `validFromDisk`
// that no block holds are zero: the file was cut there since the last
// write-back (their old bytes on disk do not count), or they lie past the
// file's end.
#ifndef ORDX_RECMGR_PAGER_FILE_IMAGE_H
#define ORDX_RECMGR_PAGER_FILE_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "recmgr/format/log_format.h"

namespace recmgr::pager {

class FileImage {
 public:
  static constexpr uint32_t kBlockSize = 4096;

  // Learns the file's length from the disk the first time it is asked
  // (the file is `file`, a handle of the file layer). False on failure.
  [[nodiscard]] bool ready(uint16_t file);
  uint32_t length() const { return length_; }

  // Reads up to out.size() bytes at `offset`. Returns the count (short
  // past the end), or -1 when a block cannot be read from the disk.
  [[nodiscard]] int64_t read(uint16_t file, uint32_t offset,
                             std::span<uint8_t> out);
  // Writes `bytes` at `offset`, extending the length when they end past
  // it (a gap reads as zero). False when a block cannot be read.
  [[nodiscard]] bool write(uint16_t file, uint32_t offset,
                           std::span<const uint8_t> bytes);
  // Sets the length; bytes cut off read as zero if it grows again.
  void set_length(uint32_t length);

  // The call in progress.
  // Notes that the call shifts bytes [source, source + length) to
  // [destination, ...), as memmove does, before it writes them: a hint for
  // the call's log record, which stays right whatever the call then
  // writes. A move that does not lie within the file, or names a block
  // the image does not hold, is not taken: nothing is read for it.
  void note_move(const format::LogMove& move);
  bool changed_in_call() const;
  void log_call_changes(format::FileKind kind,
                        format::LogRecordBuilder& record) const;
  void keep_call();
  void undo_call();

  // Committed changes the file lacks, and writing them to it. The blocks
  // stay dirty until settle(), once the file is forced to the disk: a
  // write whose sync failed may not be there, so its blocks are neither
  // evicted nor taken for the file's bytes. False when a write fails.
  bool needs_write_back() const;
  [[nodiscard]] bool write_back(uint16_t file) const;
  // The file holds, on the disk, every committed change: blocks become
  // clean and the image's idea of the disk is its own length.
  void settle();
  // Appends to `record` what turns the file as last settled into the
  // committed image: its lengths, then every dirty block whole.
  void log_unsettled(format::FileKind kind,
                     format::LogRecordBuilder& record) const;
  // Blocks a kept move wrote into since the file last settled, and an
  // upper bound of them once the call in progress is kept.
  std::size_t moved_blocks() const { return moved_; }
  std::size_t moved_blocks_after_call() const;
  // Appends to `record` the blocks a move wrote into, whole, as the
  // committed image holds them, from block `next` on, until the record
  // holds `most` bytes or more; `next` is then the block to go on from.
  // True once every such block is appended (false may also come with
  // none left, and the next call then appends nothing).
  bool log_moved_blocks(format::FileKind kind, format::LogRecordBuilder& record,
                        uint32_t& next, std::size_t most) const;

  // Marks a reader may leave on bytes it found sound (a data page that
  // passed its checks), so that it need not check them again while they
  // stay as they are: any change to a block, and its eviction, clear its
  // marks. Regions are whole 64-byte granules (offset and length multiples
  // of 64); marked_sound is false for any other region, or one not all
  // held in memory.
  static constexpr uint32_t kGranule = 64;
  bool marked_sound(uint32_t offset, uint32_t length) const;
  void mark_sound(uint32_t offset, uint32_t length);

  // Reserves disk space for the file up to the image's length (and some
  // room to grow past it), so that writing the committed changes into the
  // file, or replaying them from the log, needs no new space. False when
  // it cannot be had (the extended error says why).
  [[nodiscard]] bool reserve(uint16_t file);
  // Gives back what was reserved past the end of a file that holds the
  // image (settled): its length is set again, which frees those blocks.
  // False when the length cannot be set.
  [[nodiscard]] bool give_back_space(uint16_t file);

  std::size_t cached_blocks() const { return cached_; }
  std::size_t dirty_blocks() const { return dirty_; }
  // Frees up to `count` clean blocks not used lately; returns how many.
  std::size_t evict(std::size_t count);

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> bytes;   // null while absent
    std::unique_ptr<uint8_t[]> before;  // set while touched
    uint16_t spanFrom = 0;              // the span the call changed
    uint16_t spanTo = 0;
    bool dirty = false;
    bool moved = false;    // a kept move wrote into it since the last settle
    uint32_t shifted = 0;  // bytes shifted into it since, logged as bytes
    bool referenced = false;
    uint64_t sound = 0;  // granules marked sound, one bit each
  };

  // Calls `each(block index, granule mask)` for the blocks of a region of
  // whole granules; false (nothing called) for any other region.
  template <typename Each>
  bool for_granules(uint32_t offset, uint32_t length, Each each) const;

  const uint8_t* replay_base(uint32_t index,
                             std::span<uint8_t, kBlockSize> scratch) const;
  void log_lengths(format::FileKind kind,
                   format::LogRecordBuilder& record) const;
  // The moves the call's log record carries: the call's moves that lie
  // within the file as the record replays them (below the least length
  // the call set), cut into pieces that each write into one block, in an
  // order that keeps memmove's meaning, and of those only the pieces worth
  // a move. A block a move writes into costs the whole block in the log at
  // the next checkpoint, so a piece goes as a move when its block is
  // logged whole already, or when the bytes shifted into the block since
  // the last checkpoint would reach a block's size; until then its bytes go
  // to the log as bytes. At most twice the bytes the best choice would log,
  // whatever comes. The pieces not taken are added to `deferred` (block,
  // bytes) when it is given.
  std::vector<format::LogMove> chosen_moves(
      std::vector<std::pair<uint32_t, uint32_t>>* deferred = nullptr) const;
  // The blocks `moves` read or write, as the file holds them before the
  // call, then as the moves leave them, then cut as the call's lengths cut
  // them: what the call's record replays its bytes over. False when a block
  // they name is not held.
  using MovedBase = std::map<uint32_t, std::vector<uint8_t>>;
  bool moved_base(const std::vector<format::LogMove>& moves,
                  MovedBase& base) const;
  // Buffers for the bytes from before a call, kept between calls (a few)
  // so that a call's blocks cost no allocation.
  static constexpr std::size_t kSpareLimit = 16;
  std::unique_ptr<uint8_t[]> take_spare();
  void give_back(std::unique_ptr<uint8_t[]>& bytes);

  Block* cached_block(uint16_t file, uint32_t index);
  Block* touched_block(uint16_t file, uint32_t index, uint32_t from,
                       uint32_t to);
  bool load(uint16_t file, uint32_t index, Block& block);
  void drop(Block& block);
  void drop_loaded_past(uint32_t offset);
  bool write_run(uint16_t file, uint32_t first, uint32_t count) const;

  bool known_ = false;
  uint32_t disk_length_ = 0;       // the file's length on disk
  uint32_t valid_from_disk_ = 0;   // absent bytes from here on read as zero
  uint32_t length_ = 0;            // the length the dataset sees
  uint32_t committed_length_ = 0;  // the length after the last kept call
  uint32_t call_min_length_ = 0;   // the least length the call set
  uint32_t call_start_valid_ = 0;  // validFromDisk when the call began
  uint32_t reserved_ = 0;          // disk space reserved from the start
  std::vector<Block> blocks_;
  std::vector<uint32_t> touched_;
  std::vector<format::LogMove> call_moves_;
  std::size_t moved_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> spares_;
  std::size_t cached_ = 0;
  std::size_t dirty_ = 0;
  std::size_t hand_ = 0;  // where the next eviction sweep starts
};

}  // namespace recmgr::pager

#endif  // ORDX_RECMGR_PAGER_FILE_IMAGE_H
