// fuzz/page_size_choice.h - the page size of a dataset a fuzz target makes,
// picked by part of a byte of its input from the page sizes the record
// manager's suites run at, and the create that makes it.
#ifndef ORDX_FUZZ_PAGE_SIZE_CHOICE_H
#define ORDX_FUZZ_PAGE_SIZE_CHOICE_H

#include <cstddef>
#include <cstdint>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "recmgr/format/header_format.h"
#include "tests/recmgr/support/page_sizes.h"

namespace ordx_fuzz {

// Choice 0 is ODXCREATE's own page size and is made by ODXCREATE, so that
// inputs written before the choice keep their meaning; 1 to 4 are the
// table's sizes in order, made by ODXCREATEEX (2048 through it as well);
// larger choices wrap around.
struct PageSizeChoice {
  uint16_t pageSize = recmgr::format::kCreatedPageSize;
  bool extended = false;  // made by ODXCREATEEX
};

inline PageSizeChoice page_size_choice(unsigned choice) {
  constexpr std::size_t kChoices = recmgr::testing::kTestedPageSizes.size() + 1;
  const std::size_t i = choice % kChoices;
  if (i == 0) return {};
  return {recmgr::testing::kTestedPageSizes[i - 1], true};
}

// Creates the dataset at `path` with the page size of `choice`; the
// create's code.
inline int16_t create_dataset(HSTR path, int16_t key_length, HSTR layout,
                              const PageSizeChoice& choice) {
  if (!choice.extended) return ODXCREATE(path, &key_length, layout);
  const int32_t page_size = choice.pageSize;
  return ODXCREATEEX(path, &key_length, layout, &page_size);
}

}  // namespace ordx_fuzz

#endif  // ORDX_FUZZ_PAGE_SIZE_CHOICE_H
