// recmgr/frame/dataset_argument.cc - the ownership test of dataset handles.
#include "recmgr/frame/dataset_argument.h"

#include "recmgr/frame/handle_table.h"
#include "recmgr/frame/return_codes.h"

namespace recmgr::frame {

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

}  // namespace recmgr::frame
