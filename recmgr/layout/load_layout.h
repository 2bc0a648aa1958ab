// recmgr/layout/load_layout.h - building an open dataset's key descriptors
// and key table from its layout note, and releasing them. Part of the
// layout layer.
#ifndef ORDX_RECMGR_LAYOUT_LOAD_LAYOUT_H
#define ORDX_RECMGR_LAYOUT_LOAD_LAYOUT_H

#include <cstdint>
#include <span>

#include "recmgr/files/control_block.h"

namespace recmgr::layout {

// The primary key's slot overhead: its longest key is keySlotSize - 3.
inline constexpr uint32_t kPrimarySlotOverhead = 3;
// The keySlotSize a dataset is created with: key length + 3, at most 255.
inline constexpr uint32_t kMinCreatedKeySlot = 4;
inline constexpr uint32_t kMaxCreatedKeySlot = 255;

// Loads the layout note's value `note_value` (K in decimal digits, a comma,
// then the layout as given at creation) into `cb`: layoutText (the layout
// upper-cased), keyTable (entry 0 is 0, a secondary key's field number
// gives its descriptor's index, every other entry -1) and a new descriptor
// array, zero-filled and locked (detach unlocks it): descriptor 0 for the
// primary key (longest key K - 3, tag FEh), then one per key field in
// layout order (longest value m or n, tag 60h + field number). Any array
// the block held before is freed first. Returns 0; 5 when K is not 4 to
// 255, no comma follows it, or the layout breaks the grammar or limits of
// check_layout (the dataset is then left without descriptors); 12 when the
// array cannot be allocated or locked.
// REQUIRES: `cb` is locked (attached for the descriptors to stay usable).
[[nodiscard]] int load_layout(files::ControlBlock& cb,
                              std::span<const char> note_value);

// Unlocks (when locked) and frees the descriptor array of `cb`, leaving
// descriptorCount, descriptorHandle and descriptors 0.
void release_descriptors(files::ControlBlock& cb);

}  // namespace recmgr::layout

#endif  // ORDX_RECMGR_LAYOUT_LOAD_LAYOUT_H
