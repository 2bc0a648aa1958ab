// recmgr/lifecycle/commit_files.cc - committing datasets to the disk. Part
// of the dataset lifecycle.
#include "recmgr/lifecycle/commit_files.h"

#include "recmgr/codes/return_codes.h"
#include "recmgr/files/dataset_names.h"
#include "recmgr/files/file_access.h"
#include "recmgr/files/file_probes.h"

namespace recmgr::lifecycle {

int commit_dataset_files(const files::ControlBlock& cb) {
  if (cb.writable == 0) return 0;
  int result = 0;
  for (const uint16_t file : {cb.dataFile, cb.indexFile, cb.mapFile}) {
    if (file != 0 && files::file_commit(file) != 0) result = kOrdDiskError;
  }
  return result;
}

int commit_dataset_directory(std::span<const char> name) {
  files::DatasetNames names;
  if (files::derive_dataset_names(name, names) != 0) return kOrdDosError;
  return files::commit_directory_of(names.data) == 0 ? 0 : kOrdDosError;
}

}  // namespace recmgr::lifecycle
