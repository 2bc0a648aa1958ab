// recmgr/exports/dataset_argument.cc - the ownership test of dataset handles.
#include "recmgr/exports/dataset_argument.h"

#include "recmgr/codes/return_codes.h"
#include "recmgr/exports/handle_table.h"

namespace recmgr::exports {

int owned_dataset(const int16_t* dataset, uint16_t* handle) {
  if (dataset == nullptr) return kOrdBadParameterValue;
  *handle = static_cast<uint16_t>(*dataset);
  // Handle 0 names no dataset, even if a host put 0 into the table through
  // the ordinal-only handle_table_add.
  if (*handle == 0 || !library_handle_table().contains(*handle)) {
    return kOrdBadDatasetNumber;
  }
  return kOrdOk;
}

}  // namespace recmgr::exports
