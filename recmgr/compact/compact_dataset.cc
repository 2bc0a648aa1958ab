// recmgr/compact/compact_dataset.cc - the compaction of a closed dataset.
// Part of the compaction.
#include "recmgr/compact/compact_dataset.h"

#include <algorithm>
#include <new>

#include "platform/dos.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/compact/copy_entries.h"
#include "recmgr/compact/new_dataset.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/files/control_block.h"
#include "recmgr/files/dataset_names.h"
#include "recmgr/files/file_access.h"
#include "recmgr/files/file_probes.h"
#include "recmgr/format/header.h"
#include "recmgr/format/header_format.h"
#include "recmgr/lifecycle/attach.h"
#include "recmgr/lifecycle/close.h"
#include "recmgr/lifecycle/detach.h"
#include "recmgr/lifecycle/file_swap.h"
#include "recmgr/lifecycle/open.h"

namespace recmgr::compact {

namespace {

using files::ControlBlock;

// The dataset being compacted, held from its open to the end: open and
// deny-all until released, its lock file held until this object goes
// (then closed and deleted), whatever happens on the way.
class HeldDataset {
 public:
  HeldDataset() = default;
  ~HeldDataset() {
    if (handle_ != 0) (void)lifecycle::release_dataset(handle_);
    if (lock_ != 0) {
      (void)files::file_close(lock_);
      (void)files::file_delete(names_.lock);
    }
  }
  HeldDataset(const HeldDataset&) = delete;
  HeldDataset& operator=(const HeldDataset&) = delete;

  // The open of the lifecycle, which replays a crash's log and finishes a
  // swap a crash cut short. Returns its code.
  int open(std::span<const char> name) {
    if (const int rc = lifecycle::open_dataset_files(
            name, files::kDefaultCacheSetting, handle_);
        rc != 0) {
      return rc;
    }
    return files::derive_dataset_names(name, names_);
  }

  // Closes the dataset, its log removed, keeping its lock file held.
  // Returns the release's code.
  int release_keeping_lock() {
    const int rc = lifecycle::release_dataset_keeping_lock(handle_, lock_);
    handle_ = 0;  // released, or kept open until the close at exit
    return rc;
  }

  uint16_t handle() const { return handle_; }
  const files::DatasetNames& names() const { return names_; }

 private:
  uint16_t handle_ = 0;
  uint16_t lock_ = 0;
  files::DatasetNames names_{};
};

// 13 when the data, first-key or map file is a symbolic link: the swap
// renames over the link and would leave the file it leads to behind.
int refuse_linked_files(const files::DatasetNames& names) {
  for (const char* path : {names.data, names.index, names.map}) {
    if (files::look_at_name(path).kind == files::NameState::kLink) {
      DosSetExtendedError(DOS_ERROR_STOPPED_ON_SYMLINK);
      return kOrdDosError;
    }
  }
  return 0;
}

// The header the new dataset starts from: the dataset's own, current
// signature, `page_size` (0: its own), one page and no key yet.
format::HeaderFields new_header(const ControlBlock& cb, uint16_t page_size) {
  format::HeaderFields fields;
  (void)format::decode_header(engine::header_bytes(cb), fields);
  std::copy(std::begin(format::kSignatureCurrent),
            std::end(format::kSignatureCurrent), fields.signature.begin());
  if (page_size != 0) fields.pageSize = page_size;
  fields.pageCount = 1;
  fields.freePages = 0;
  fields.keyCount = 0;
  fields.mapOffset = format::kMapOffset;
  return fields;
}

// The code of an attach of `handle` that failed.
int attach_failure(uint16_t handle) {
  ControlBlock* cb = nullptr;
  if (files::lock_control_block(handle, cb) != files::BlockLock::kLocked) {
    return kAttachStatusUnreadable;
  }
  const int rc = cb->lastError != 0 ? cb->lastError : kAttachFailed;
  files::unlock_control_block(handle);
  return rc;
}

// The new files, filled from the dataset `source` and forced to the
// disk; their lengths go to `record`.
int build_new_files(uint16_t source, uint16_t page_size,
                    const files::SwapNames& swap, format::SwapRecord& record) {
  ControlBlock* from = lifecycle::attach_dataset(source);
  if (from == nullptr) return attach_failure(source);
  int rc = 0;
  {
    NewDataset to;
    rc = to.make(swap, new_header(*from, page_size));
    if (rc == 0) rc = copy_entries(*from, to.block());
    if (rc == 0) rc = to.finish(record);
  }
  const int detached = lifecycle::detach_dataset(source, 0);
  return rc != 0 ? rc : detached;
}

// build_new_files, with running out of memory a failure like any other,
// so that the new files are deleted again on the way out.
int build_or_fail(uint16_t source, uint16_t page_size,
                  const files::SwapNames& swap, format::SwapRecord& record) {
  try {
    return build_new_files(source, page_size, swap, record);
  } catch (const std::bad_alloc&) {
    // Memory ran out in the copy: the new dataset let go of its block and
    // files on the way here; the source, read only, is detached, and the
    // caller deletes the new files as after any failure.
    (void)lifecycle::detach_dataset(source, 0);
    return kOrdOutOfMemory;
  }
}

}  // namespace

int compact_dataset(std::span<const char> name, uint16_t page_size) {
  HeldDataset held;
  if (const int rc = held.open(name); rc != 0) return rc;
  files::SwapNames swap;
  if (files::derive_swap_names(held.names(), swap) != 0) return kOrdDosError;
  if (const int rc = refuse_linked_files(held.names()); rc != 0) return rc;
  // New files a crash left before its commit point, or none.
  if (const int rc = lifecycle::remove_new_files(swap); rc != 0) return rc;
  format::SwapRecord record;
  int rc = build_or_fail(held.handle(), page_size, swap, record);
  // The new files' entries last before a record may name them.
  if (rc == 0 && files::commit_directory_of(held.names().data) != 0) {
    rc = kOrdDosError;
  }
  if (rc == 0) rc = held.release_keeping_lock();
  bool committed = false;
  if (rc == 0) {
    rc = lifecycle::commit_file_swap(held.names(), record, committed);
  }
  if (rc != 0 && !committed) (void)lifecycle::remove_new_files(swap);
  return rc;
}

}  // namespace recmgr::compact
