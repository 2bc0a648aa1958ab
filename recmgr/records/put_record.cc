// recmgr/records/put_record.cc - ODXPUT: checks, old record, encoding,
// insertion, counters and secondary index. Part of the record operations
// layer.
#include "recmgr/records/put_record.h"

#include <cstddef>

#include "recmgr/codes/error_detail.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/insert.h"
#include "recmgr/files/control_block.h"
#include "recmgr/layout/key_descriptor.h"
#include "recmgr/layout/record_encoder.h"
#include "recmgr/lifecycle/attach.h"
#include "recmgr/records/dataset_use.h"
#include "recmgr/records/flag_words.h"
#include "recmgr/records/index_sweep.h"
#include "recmgr/records/primary_key.h"
#include "recmgr/records/read_record.h"
#include "recmgr/records/record_counters.h"
#include "recmgr/records/secondary_values.h"
#include "recmgr/records/stored_record.h"

namespace recmgr::records {

namespace {

// The record stored under the key now, read when the dataset has secondary
// keys (their old index keys must go) or the mode depends on it. Returns 0;
// 2 (ORD_UPDATE_VIOLATION) for an add of a stored key or a replace of an
// absent one; or the code of a search or delivery that failed, since only
// "not found" means that no record is stored. `had_old` and `old` say what
// was found.
int look_up_old(files::ControlBlock& cb, uint16_t mode, RecordBlock& old,
                bool& had_old) {
  had_old = false;
  const bool secondary = layout::descriptors_of(cb).size() > 1;
  if (!secondary && mode == kPutAny) return 0;
  const int rc = find_stored_record(cb, primary_index_key(cb), old);
  if (rc == 0) {
    if (mode == kPutAdd) return kOrdUpdateViolation;
    had_old = true;
    return 0;
  }
  old.reset();
  if (rc != kOrdNotFound) return rc;
  return mode == kPutReplace ? kOrdUpdateViolation : 0;
}

// The writes: modificationCount, the record under its primary key,
// recordCount when the key is new, then the secondary index keys (old
// values' keys deleted, new ones added). A failed secondary update gives
// kPutSecondaryFailed, and the call is undone with everything it wrote
// (DatasetCall::end_write); when an index key needed a page the dataset
// or the disk could not give, the saved error word tells which.
int store(files::ControlBlock& cb, uint16_t mode, const RecordBlock& fresh,
          bool had_old) {
  count_modification(cb);
  const uint32_t keys_before = engine::key_count(cb);
  {
    const RecordData record(fresh.handle());
    if (!record.usable()) return kRecordBlockUnusable;
    if (const int rc = engine::insert_record(cb, primary_index_key(cb),
                                             record.data(), mode);
        rc != 0) {
      return rc;
    }
  }
  if (engine::key_count(cb) > keys_before) count_record_added(cb);
  if (layout::descriptors_of(cb).size() == 1) return 0;
  bool missing = false;
  int rc = update_secondary_entries(cb, had_old, true, missing);
  if (rc == 0 && missing) {
    // The old record did not hold the values it was indexed under: every
    // index key naming it goes, and the new values' keys are added.
    rc = sweep_index_keys(cb);
    if (rc == 0) rc = update_secondary_entries(cb, false, true, missing);
  }
  return rc == 0 ? 0 : kPutSecondaryFailed;
}

int put_attached(files::ControlBlock& cb, HSTR key, void* record,
                 uint16_t mode) {
  if (cb.writable == 0) return kOrdAccessDenied;
  if (layout::descriptors_of(cb).empty()) return kOrdBadParameterValue;
  clear_secondary_values(cb);
  if (const int rc = take_primary_key(cb, key); rc != 0) return rc;
  RecordBlock old;
  bool had_old = false;
  if (const int rc = look_up_old(cb, mode, old, had_old); rc != 0) return rc;
  // A stored record that the layout cannot take apart is damaged: the index
  // keys that name it are found by walking the index instead, and all the
  // new values' keys are added. Any other failure to take its values ends
  // the put before it writes, since the index keys of the old values could
  // not be deleted. A record stored without data holds no values.
  if (had_old && old.handle() != 0) {
    const int rc = take_secondary_values(cb, old.handle(), ValueTarget::kOld);
    if (stored_values_unreadable(rc)) {
      if (const int swept = sweep_index_keys(cb); swept != 0) return swept;
    } else if (rc != 0) {
      return rc;
    }
  }
  RecordBlock fresh;
  if (const int rc = layout::encode_record(record, layout_of(cb), fresh.slot());
      rc != 0) {
    return rc;
  }
  if (layout::descriptors_of(cb).size() > 1) {
    if (const int rc =
            take_secondary_values(cb, fresh.handle(), ValueTarget::kNew);
        rc != 0) {
      return rc;
    }
  }
  return store(cb, mode, fresh, had_old);
}

// The write-back's 11 (no room on the disk for the put's log record or
// for the files' growth) is a full disk too: the word says so unless the
// put itself left a detail there.
void note_full_disk(uint16_t handle) {
  files::ControlBlock* cb = nullptr;
  if (files::lock_control_block(handle, cb) != files::BlockLock::kLocked) {
    return;
  }
  if (cb->savedDosError == 0) cb->savedDosError = codes::kDetailDiskFull;
  files::unlock_control_block(handle);
}

}  // namespace

int put_record(uint16_t handle, HSTR key, void* record, uint16_t mode) {
  DatasetCall call(handle);
  files::ControlBlock* cb = call.block();
  if (cb == nullptr) return call.attach_failure();
  // The saved word speaks of this put alone: the engine fills it in when
  // it refuses a page for want of room (engine/page_slots.h).
  cb->savedDosError = 0;
  const int rc = call.end_write(put_attached(*cb, key, record, mode));
  if (rc == kOrdDiskFull) note_full_disk(handle);
  return rc;
}

}  // namespace recmgr::records
