// recmgr/records/remove_record.cc - ODXDELETE: checks, old record,
// secondary index keys, record, counters. Part of the record operations
// layer.
#include "recmgr/records/remove_record.h"

#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/delete.h"
#include "recmgr/layout/key_descriptor.h"
#include "recmgr/lifecycle/attach.h"
#include "recmgr/records/dataset_use.h"
#include "recmgr/records/index_sweep.h"
#include "recmgr/records/primary_key.h"
#include "recmgr/records/record_counters.h"
#include "recmgr/records/secondary_values.h"
#include "recmgr/records/stored_record.h"

namespace recmgr::records {

namespace {

// How a delete finds the secondary index keys that must go with the
// record.
enum class IndexKeys {
  kNone,       // the layout has no secondary key
  kOldValues,  // the old record's values name them
  kSweep,      // the old record cannot be taken apart: the index is walked
};

// Deletes the old record's secondary index keys. When one its values name
// is missing, the values are damaged and the index is walked as well.
int remove_index_keys(files::ControlBlock& cb, IndexKeys index_keys) {
  if (index_keys == IndexKeys::kNone) return 0;
  if (index_keys == IndexKeys::kSweep) return sweep_index_keys(cb);
  bool missing = false;
  const int rc = update_secondary_entries(cb, true, false, missing);
  return rc == 0 && missing ? sweep_index_keys(cb) : rc;
}

// The writes: modificationCount, the old record's secondary index keys,
// the record itself, then recordCount. A failed secondary update gives
// kDeleteSecondaryFailed and a failed record delete kDeletePrimaryFailed
// (the engine's own code when there are no secondary keys); either way
// the cursor is left between entries.
int remove_stored(files::ControlBlock& cb, IndexKeys index_keys) {
  count_modification(cb);
  const bool secondary = index_keys != IndexKeys::kNone;
  if (remove_index_keys(cb, index_keys) != 0) {
    cb.cursorBetween = 1;
    return kDeleteSecondaryFailed;
  }
  const int rc = engine::delete_record(cb, primary_index_key(cb));
  cb.cursorBetween = 1;
  if (rc == 0) {
    count_record_removed(cb);
    return 0;
  }
  return secondary ? kDeletePrimaryFailed : rc;
}

int remove_attached(files::ControlBlock& cb, HSTR key) {
  if (cb.writable == 0) return kOrdAccessDenied;
  if (layout::descriptors_of(cb).empty()) return kOrdBadParameterValue;
  clear_secondary_values(cb);
  if (const int rc = take_primary_key(cb, key); rc != 0) return rc;
  RecordBlock old;
  if (const int rc = find_stored_record(cb, primary_index_key(cb), old);
      rc != 0) {
    return rc;
  }
  if (layout::descriptors_of(cb).size() == 1) {
    return remove_stored(cb, IndexKeys::kNone);
  }
  // A stored record the layout cannot take apart is damaged; it is still
  // deleted, with whatever index keys name it.
  const int rc = take_secondary_values(cb, old.handle(), ValueTarget::kOld);
  if (stored_values_unreadable(rc)) return remove_stored(cb, IndexKeys::kSweep);
  if (rc != 0) return rc;
  return remove_stored(cb, IndexKeys::kOldValues);
}

}  // namespace

int remove_record(uint16_t handle, HSTR key) {
  DatasetCall call(handle);
  files::ControlBlock* cb = call.block();
  if (cb == nullptr) return call.attach_failure();
  return call.end_write(remove_attached(*cb, key));
}

}  // namespace recmgr::records
