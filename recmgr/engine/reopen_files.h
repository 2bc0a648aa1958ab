// recmgr/engine/reopen_files.h - closing and opening again the data,
// first-key and map files after their sizes changed, optionally setting
// their lengths to the dataset's slot count first. Part of the page engine.
#ifndef ORDX_RECMGR_ENGINE_REOPEN_FILES_H
#define ORDX_RECMGR_ENGINE_REOPEN_FILES_H

#include <cstdint>

#include "recmgr/files/control_block.h"

namespace recmgr::engine {

// Sets the length of the open file `file` to `length` bytes (a seek to it
// and a write of zero bytes). Returns 0, or the DOS extended error of the
// failed step (31 when the platform gave none). Reached by ordinal 37 as
// well, with the type include/ordxmgr.h gives it.
[[nodiscard]] int16_t set_file_length(uint16_t file, uint32_t length);

// With `set_lengths`, first sets the data file to (pageCount + freePages) x
// pageSize bytes, the first-key file (when open) to that many slots and the
// map file to 1068 + 80 x (header word at 16) + 4 x (pageCount + freePages)
// bytes. Then closes each file and opens it again by its path with
// openMode. A file that cannot be opened again gets handle 0 (attach opens
// it later); a first-key file that cannot is removed, or, when that fails
// too, left so that first-key writes are refused (first_key_file.h). Every
// step runs; the result is 0, or 14 when any step failed.
// REQUIRES: `cb` is attached.
[[nodiscard]] int reopen_files(files::ControlBlock& cb, bool set_lengths);

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_REOPEN_FILES_H
