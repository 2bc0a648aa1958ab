// tests/recmgr/exports/model_layout.h - the record model as the exports'
// tests use it: datasets of the layout "X<m>$,&,X$*12,$" (a 32-bit number,
// a fixed string of 12), the key length and m chosen by each test.
#ifndef ORDX_TESTS_RECMGR_EXPORTS_MODEL_LAYOUT_H
#define ORDX_TESTS_RECMGR_EXPORTS_MODEL_LAYOUT_H

#include "tests/recmgr/support/record_model.h"

namespace recmgr::differential {

using recmgr::testing::fold_compare;
using recmgr::testing::FoldLess;
using recmgr::testing::GetOutcome;
using recmgr::testing::ModelRecord;
using recmgr::testing::ModelShape;
using recmgr::testing::normalise_blanks;
using recmgr::testing::NoteOutcome;
using recmgr::testing::RecordModel;

inline constexpr int kFixedWidth = 12;

// `key_length` as given to the create; `name_max` the m of the layout.
inline ModelShape model_shape(int key_length, int name_max) {
  return {.keyLength = key_length,
          .nameMax = name_max,
          .numberType = '&',
          .fixedWidth = kFixedWidth};
}

}  // namespace recmgr::differential

#endif  // ORDX_TESTS_RECMGR_EXPORTS_MODEL_LAYOUT_H
