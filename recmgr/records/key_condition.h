// recmgr/records/key_condition.h - the condition ODXGET puts on the key
// found F, compared with the key given G without regard to the letter case
// of A to Z (the key order of the engine). Part of the record operations
// layer.
//
//   equal          F and G have the same length and are equal
//   prefix         F begins with G (F at least as long as G)
//   not equal      equal does not hold
//   less, greater  F < G, F > G
//   less equal     F <= G;  greater equal  F >= G
//   any            always
#ifndef ORDX_RECMGR_RECORDS_KEY_CONDITION_H
#define ORDX_RECMGR_RECORDS_KEY_CONDITION_H

#include <span>

#include "recmgr/records/flag_words.h"

namespace recmgr::records {

// True when the key found `found` passes `condition` against `given`.
// REQUIRES: neither text holds a 00h byte.
bool condition_holds(Condition condition, std::span<const char> found,
                     std::span<const char> given);

}  // namespace recmgr::records

#endif  // ORDX_RECMGR_RECORDS_KEY_CONDITION_H
