// tests/recmgr/records/model_layout.h - the record model as the record
// operations' tests use it: datasets of key length 12 and the layout
// "X12$,%,X$*6,$": name (key 1, up to 12), age, city (key 3, a fixed
// string of 6) and a data string of any length, the model's name, number,
// code and notes.
#ifndef ORDX_TESTS_RECMGR_RECORDS_MODEL_LAYOUT_H
#define ORDX_TESTS_RECMGR_RECORDS_MODEL_LAYOUT_H

#include <cstddef>
#include <cstdint>

#include "tests/recmgr/support/record_model.h"

namespace recmgr::records::testing {

using recmgr::testing::fold_compare;
using recmgr::testing::GetOutcome;
using recmgr::testing::ModelRecord;
using recmgr::testing::ModelShape;
using recmgr::testing::RecordModel;

inline constexpr int16_t kModelKeyLength = 12;
inline constexpr std::size_t kModelCityWidth = 6;
inline constexpr ModelShape kModelShape{.keyLength = kModelKeyLength,
                                        .nameMax = 12,
                                        .numberType = '%',
                                        .fixedWidth = kModelCityWidth};

}  // namespace recmgr::records::testing

#endif  // ORDX_TESTS_RECMGR_RECORDS_MODEL_LAYOUT_H
