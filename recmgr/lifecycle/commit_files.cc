// recmgr/lifecycle/commit_files.cc - committing datasets to the disk. Part
// of the dataset lifecycle.
#include "recmgr/lifecycle/commit_files.h"

#include "recmgr/codes/return_codes.h"
#include "recmgr/files/dataset_names.h"
#include "recmgr/files/file_probes.h"

namespace recmgr::lifecycle {

int commit_dataset_directory(std::span<const char> name) {
  files::DatasetNames names;
  if (files::derive_dataset_names(name, names) != 0) return kOrdDosError;
  return files::commit_directory_of(names.data) == 0 ? 0 : kOrdDosError;
}

}  // namespace recmgr::lifecycle
