// tests/recmgr/exports/damaged_model.h - what the tests over damaged
// datasets share: the records model in the library's key order, and the
// codes a call may give in place of its answer when a file is damaged.
#ifndef ORDX_TESTS_RECMGR_EXPORTS_DAMAGED_MODEL_H
#define ORDX_TESTS_RECMGR_EXPORTS_DAMAGED_MODEL_H

#include <map>
#include <string>

#include "recmgr/codes/return_codes.h"
#include "tests/recmgr/exports/record_model.h"

namespace recmgr::differential {

// Case-insensitive key order, as the library keeps its keys.
struct FoldLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return fold_compare(a, b) < 0;
  }
};
using Records = std::map<std::string, ModelRecord, FoldLess>;

// Codes that say a file is damaged or a read failed: the answers a call may
// give instead of the right one on a damaged dataset.
inline bool refuses_damage(int rc) {
  return rc == kOrdBadFile || rc == kOrdDiskError ||
         rc == kOrdDataValidityCheck || rc == kOrdSequenceError || rc >= 100;
}

}  // namespace recmgr::differential

#endif  // ORDX_TESTS_RECMGR_EXPORTS_DAMAGED_MODEL_H
