// recmgr/records/positions.h - ODXBOF and ODXEOF below the export frame:
// one key's position put before its first or after its last index key.
// Part of the record operations layer.
#ifndef ORDX_RECMGR_RECORDS_POSITIONS_H
#define ORDX_RECMGR_RECORDS_POSITIONS_H

#include <cstddef>
#include <cstdint>

namespace recmgr::records {

enum class KeyEnd {
  kBeginning,  // currentKey empty: before every key
  kEnd,        // currentKey 254 bytes FFh: after every key
};

// The FFh bytes of the end position (with the tag, the longest key).
inline constexpr std::size_t kEndMarkerLength = 254;

// Sets the position of key number `key_number` of the owned dataset
// `handle` to `end` and searches the engine for it (the cursor stands at
// that insertion point; the outcome is not looked at). Returns 0; the
// attach's code (attach_failure_code) when the dataset cannot be attached;
// 7 for a key number that names no key,
// or a dataset without layout (the position is not changed); the detach's
// code. The dataset is released with detach_dataset.
// REQUIRES: the frame lock is held; `handle` passed the ownership test.
[[nodiscard]] int set_key_position(uint16_t handle, int key_number, KeyEnd end);

}  // namespace recmgr::records

#endif  // ORDX_RECMGR_RECORDS_POSITIONS_H
