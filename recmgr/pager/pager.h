// recmgr/pager/pager.h - the pager: every read and write of an open
// dataset's data, first-key and map files passes through it. Between the
// file layer and the page engine.
//
// The dataset is held deny-all by one process, so the pager keeps what it
// has read or written of the three files in memory (FileImage) and serves
// reads from there. A call's writes stay in memory until the call ends:
//
//   begin --writes--> changed --commit_call: one log record, one write-->
//                        |                                  committed
//                        +--undo_call: memory as before the call--> as before
//
// Nothing reaches the three files before its log record is written: a
// checkpoint (at a flush, at the close, and when the log or the committed
// blocks pass their bounds) marks in the log the state the files are to
// reach and forces the log to the disk, writes the committed blocks and
// lengths into the files, forces them to the disk and empties the log.
// Each generation of the log begins with the state of the files it
// applies to (log_state.h), so the next open replays a log a crash left
// only onto those files (recovery.h).
//
// Memory: clean blocks are evicted once a dataset's blocks pass
// kCachedBlockLimit (32 MiB: a dataset of up to about 30 MiB is held
// whole, so its lookups and scans read nothing from the kernel; a smaller
// bound makes a scan of a larger dataset read every page again); committed
// blocks not yet written pass kDirtyBlockLimit (8 MiB) only by one call,
// since a checkpoint follows; a call's changed blocks are held twice
// (before and after) until it ends.
//
// A control block without a pager (a dataset being made) reads and writes
// its files directly.
#ifndef ORDX_RECMGR_PAGER_PAGER_H
#define ORDX_RECMGR_PAGER_PAGER_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "recmgr/files/control_block.h"
#include "recmgr/format/log_format.h"

namespace recmgr::pager {

inline constexpr std::size_t kCachedBlockLimit = 8192;  // x 4 KiB
inline constexpr std::size_t kDirtyBlockLimit = 2048;   // x 4 KiB
inline constexpr uint64_t kLogSizeLimit = uint64_t{8} << 20;

// Gives `cb` its pager; its log is the .OXJ beside `cb.dataPath`. Returns
// 0, or kOrdOutOfMemory (12).
[[nodiscard]] int start_pager(files::ControlBlock& cb);
// Frees the pager, dropping whatever it holds (the close checkpoints
// first).
void stop_pager(files::ControlBlock& cb);

// Reads up to out.size() bytes of `file` at `offset`. Returns the count
// read (short at the end of the file), or -1.
[[nodiscard]] int64_t read(files::ControlBlock& cb, format::FileKind file,
                           uint32_t offset, std::span<uint8_t> out);
// Writes `bytes` at `offset`. Returns false on failure.
[[nodiscard]] bool write(files::ControlBlock& cb, format::FileKind file,
                         uint32_t offset, std::span<const uint8_t> bytes);
// Notes that the call in progress shifts bytes of `file` as `move` says
// (memmove), before it writes them: its log record then carries the move
// and only the bytes the move does not explain. A hint only: it reads
// nothing, and is not taken unless the pager holds every block it names.
// Nothing without a pager.
void note_move(files::ControlBlock& cb, format::FileKind file,
               const format::LogMove& move);
// Sets the file's length. Returns false on failure.
[[nodiscard]] bool set_length(files::ControlBlock& cb, format::FileKind file,
                              uint32_t length);
// The file's length, or -1.
[[nodiscard]] int64_t length(files::ControlBlock& cb, format::FileKind file);

// Frees every clean block the pager holds, so the next reads of them come
// from the disk. Returns how many were freed.
std::size_t drop_clean_blocks(files::ControlBlock& cb);

// Whether bytes [offset, offset + length) of `file` were marked sound by
// mark_sound and have not changed since (FileImage::marked_sound); always
// false without a pager.
bool marked_sound(files::ControlBlock& cb, format::FileKind file,
                  uint32_t offset, uint32_t length);
void mark_sound(files::ControlBlock& cb, format::FileKind file, uint32_t offset,
                uint32_t length);

// Whether the call in progress has changed any file.
bool call_changed(const files::ControlBlock& cb);
// Ends a call that succeeded: its changes go to the log in one record.
// Returns 0; kOrdDiskError (14) when the record cannot be written or the
// dataset has failed; kOrdDiskFull (11) when the disk has no room for it;
// kOrdOutOfMemory (12). On a failure the call's changes are undone.
// Checkpoints when a bound is passed (a failure of that checkpoint leaves
// the dataset failed, and the call, logged, stands).
[[nodiscard]] int commit_call(files::ControlBlock& cb);
// Ends a call that failed: its changes are dropped.
void undo_call(files::ControlBlock& cb);

// Marks the log with the state the files are about to reach and forces
// it, writes every committed change into the files and forces them, then
// empties the log. Returns 0, or kOrdDiskError (14): the dataset has then
// failed (below), or had already.
//
// A failed dataset: a write or a sync of the log or the files failed, so
// what the disk holds cannot be known (the kernel may drop the pages of a
// write it could not sync, and report no error the next time). From then
// on nothing is marked clean, no checkpoint is tried and every changing
// call fails with 14; reads go on from memory. The log keeps every call
// since the last checkpoint that succeeded, and the next open replays it
// onto the files whatever part of the failed checkpoint reached them.
[[nodiscard]] int checkpoint(files::ControlBlock& cb);
bool failed(const files::ControlBlock& cb);
// Makes sure the disk holds a log the next open can replay: a failed
// dataset whose log write or sync failed gets its log written anew from
// memory (every change since the last checkpoint that succeeded) and
// forced. True when the log may be left as it is for the next open; false
// when it could not be written, and the dataset must stay open.
[[nodiscard]] bool secure_log(files::ControlBlock& cb);
// After a checkpoint at the close: gives back the disk space reserved past
// the files' ends by setting their lengths again. Returns 0, or
// kOrdDiskError (14) when a file's length cannot be set (its bytes are
// whole all the same).
[[nodiscard]] int give_back_space(files::ControlBlock& cb);
// After a checkpoint at the close: deletes the log and commits the
// directory. Returns 0, or kOrdDosError (13).
[[nodiscard]] int remove_log(files::ControlBlock& cb);

}  // namespace recmgr::pager

#endif  // ORDX_RECMGR_PAGER_PAGER_H
