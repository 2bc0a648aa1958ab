// tests/recmgr/exports/damaged_model.h - what the tests over damaged
// datasets share: the records model in the library's key order, and the
// codes a call may give in place of its answer when a file is damaged.
#ifndef ORDX_TESTS_RECMGR_EXPORTS_DAMAGED_MODEL_H
#define ORDX_TESTS_RECMGR_EXPORTS_DAMAGED_MODEL_H

#include <map>
#include <string>

#include "recmgr/codes/return_codes.h"
#include "tests/recmgr/exports/model_layout.h"

namespace recmgr::differential {

// The records a dataset holds, in the library's key order.
using Records = std::map<std::string, ModelRecord, FoldLess>;

// Codes that say a file is damaged or a read failed: the answers a call may
// give instead of the right one on a damaged dataset.
inline bool refuses_damage(int rc) {
  return rc == kOrdBadFile || rc == kOrdDiskError ||
         rc == kOrdDataValidityCheck || rc == kOrdSequenceError || rc >= 100;
}

}  // namespace recmgr::differential

#endif  // ORDX_TESTS_RECMGR_EXPORTS_DAMAGED_MODEL_H
