// recmgr/engine/file_lengths.h - setting the lengths of an open dataset's
// files to what its page slots need. Part of the page engine.
//
// The files stay open, with their share locks, for as long as the dataset
// is: growing or shrinking them never closes and reopens them, so no other
// holder of a copy (a forked child before it has dropped its copies, say)
// can come between the close and the open.
#ifndef ORDX_RECMGR_ENGINE_FILE_LENGTHS_H
#define ORDX_RECMGR_ENGINE_FILE_LENGTHS_H

#include <cstdint>

#include "recmgr/files/control_block.h"

namespace recmgr::engine {

// Sets the length of the open file `file` to `length` bytes (a seek to it
// and a write of zero bytes). Returns 0, or the DOS extended error of the
// failed step (31 when the platform gave none). Reached by ordinal 37 as
// well, with the type include/ordxmgr.h gives it.
[[nodiscard]] int16_t set_file_length(uint16_t file, uint32_t length);

// Sets the data file to (pageCount + freePages) x pageSize bytes, the
// first-key file (when open) to that many slots and the map file to
// 1068 + 80 x (header word at 16) + 4 x (pageCount + freePages) bytes, as
// page slots were given back. Every step runs; the result is 0, or 14 when
// any step failed.
// REQUIRES: `cb` is attached.
[[nodiscard]] int fit_file_lengths(files::ControlBlock& cb);

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_FILE_LENGTHS_H
