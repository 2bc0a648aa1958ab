// recmgr/layout/define_layout.h - giving a new dataset its record layout:
// checking it, sizing the index key slots and storing the layout note.
// Part of the layout layer; ODXCREATE calls it on the dataset it made.
#ifndef ORDX_RECMGR_LAYOUT_DEFINE_LAYOUT_H
#define ORDX_RECMGR_LAYOUT_DEFINE_LAYOUT_H

#include <string_view>

#include "recmgr/files/control_block.h"

namespace recmgr::layout {

// Defines `layout` for the dataset of `cb`, whose keySlotSize K still is
// the one it was created with: checks the layout (check_layout), raises
// keySlotSize to the slot S the keys need (headerDirty set), rebuilds the
// first-key file for that slot size, stores the layout note ("K," and the
// layout unchanged) and loads it (load_layout). Returns 0; 3 when the
// dataset is not writable; 9 when it already holds keys or a layout note;
// 5 for a layout that check_layout refuses, or whose record variable no
// block could hold (check_record_variable; nothing changed for these);
// else the code of rebuild_first_key_file, write_note or load_layout.
// REQUIRES: `cb` is attached.
[[nodiscard]] int define_layout(files::ControlBlock& cb,
                                std::string_view layout);

}  // namespace recmgr::layout

#endif  // ORDX_RECMGR_LAYOUT_DEFINE_LAYOUT_H
