// recmgr/lifecycle/create.cc - the files of a new dataset, and the
// create a host asks for. Part of the dataset lifecycle.
#include "recmgr/lifecycle/create.h"

#include <array>
#include <cstring>

#include "include/ordxhost.h"
#include "platform/dos.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/first_key_file.h"
#include "recmgr/engine/page.h"
#include "recmgr/files/control_block.h"
#include "recmgr/files/dataset_names.h"
#include "recmgr/files/file_access.h"
#include "recmgr/files/file_probes.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/map_format.h"
#include "recmgr/format/page_format.h"
#include "recmgr/layout/define_layout.h"
#include "recmgr/lifecycle/attach.h"
#include "recmgr/lifecycle/close.h"
#include "recmgr/lifecycle/commit_files.h"
#include "recmgr/lifecycle/file_swap.h"
#include "recmgr/lifecycle/handle_shortage.h"
#include "recmgr/lifecycle/kill.h"
#include "recmgr/lifecycle/open.h"
#include "recmgr/lifecycle/open_files.h"
#include "recmgr/pager/recovery.h"

namespace recmgr::lifecycle {

namespace {

using files::ControlBlock;

// Forces the closed file `path` to the disk through a handle of its own.
// Returns 0, or 14 when it cannot be opened or committed.
int commit_file_at(const char* path) {
  const HFILE file = files::file_open(path, files::kOpenShared);
  if (file == HFILE_ERROR) return kOrdDiskError;
  const int rc = files::file_commit(file) == 0 ? 0 : kOrdDiskError;
  (void)files::file_close(file);
  return rc;
}

// The data file with its initial empty pages, and the first-key file with
// its zero slots, both forced to the disk. The data file is new: one that
// appeared since the create's probe gives 9 and is left alone. Sets
// `data_made` once the data file exists.
int write_data_and_index(ControlBlock& cb, std::span<uint8_t> page,
                         const files::DatasetNames& names, bool& data_made) {
  const HFILE data = files::file_create_new(names.data);
  if (data == HFILE_ERROR) {
    return files::last_dos_error() == DOS_ERROR_FILE_EXISTS ? kOrdAlreadyExists
                                                            : kOrdDosError;
  }
  data_made = true;
  cb.dataFile = static_cast<uint16_t>(data);
  std::memcpy(cb.indexPath, names.index, sizeof cb.indexPath);
  if (const int rc = engine::rebuild_first_key_file(cb); rc != 0) return rc;
  engine::set_used_length(page, format::kEmptyPageUsed);
  const uint16_t pages =
      format::load_u16(cb.header, format::kInitialPagesOffset);
  for (uint16_t i = 0; i < pages; ++i) {
    if (files::file_write(data, page.data(),
                          static_cast<uint16_t>(page.size())) !=
        static_cast<int>(page.size())) {
      return kOrdDiskFull;
    }
  }
  if (files::file_commit(data) != 0) return kOrdDiskError;
  return commit_file_at(names.index);
}

// The map file: the header, then the page map of the initial pages, the
// first naming physical page 1 and the others free; forced to the disk.
int write_map_file(ControlBlock& cb, const char* map_path) {
  std::memcpy(cb.mapPath, map_path, sizeof cb.mapPath);
  const HFILE map = files::file_create(map_path, 0);
  if (map == HFILE_ERROR) return kOrdDosError;
  bool ok = files::file_write(map, cb.header, format::kHeaderSize) ==
            static_cast<int>(format::kHeaderSize);
  const uint16_t pages =
      format::load_u16(cb.header, format::kInitialPagesOffset);
  for (uint16_t i = 0; ok && i < pages; ++i) {
    std::array<uint8_t, format::kMapEntrySize> entry{};
    (void)format::store_u32(entry, 0, i == 0 ? format::make_map_entry(1) : 0);
    ok = files::file_write(map, entry.data(), entry.size()) ==
         static_cast<int>(entry.size());
  }
  int rc = ok ? 0 : kOrdDiskFull;
  if (rc == 0 && files::file_commit(map) != 0) rc = kOrdDiskError;
  (void)files::file_close(map);
  return rc;
}

// Writes the three files through a private control block (open mode
// read/write deny none) and a page buffer, both freed before returning.
int write_new_files(const files::DatasetNames& names,
                    const format::HeaderFields& fields, bool& data_made) {
  uint16_t handle = 0;
  if (const int rc = files::make_control_block(handle); rc != 0) return rc;
  ControlBlock* cb = nullptr;
  (void)files::lock_control_block(handle, cb);  // made unlocked just now
  const uint16_t buffer = GlobalAlloc(GHND, fields.pageSize);
  auto* page =
      buffer == 0 ? nullptr : static_cast<uint8_t*>(GlobalLock(buffer));
  int rc = kOrdOutOfMemory;
  if (cb != nullptr && page != nullptr) {
    cb->openMode = files::kOpenShared;
    std::memcpy(cb->dataPath, names.data, sizeof cb->dataPath);
    (void)format::encode_header(fields, cb->header);
    rc = write_data_and_index(*cb, {page, fields.pageSize}, names, data_made);
    if (rc == 0) rc = write_map_file(*cb, names.map);
    if (cb->dataFile != 0) (void)files::file_close(cb->dataFile);
    cb->dataFile = 0;
  }
  if (buffer != 0) GlobalFree(buffer);
  GlobalFree(handle);  // made just now: a control block, locked or not
  return rc;
}

// Deletes what a failed create made; the lock file, still held by the
// create (`lock`), goes last.
void delete_made_files(const files::DatasetNames& names, bool data_made,
                       uint16_t lock, bool lock_made) {
  if (data_made) {
    for (const char* path : {names.data, names.index, names.map}) {
      (void)files::file_delete(path);
    }
  }
  (void)files::file_close(lock);
  if (lock_made) (void)files::file_delete(names.lock);
}

// Defines the layout on the open dataset `handle`.
int define_on(uint16_t handle, std::string_view layout_text) {
  ControlBlock* cb = attach_dataset(handle);
  if (cb != nullptr) return layout::define_layout(*cb, layout_text);
  ControlBlock* locked = nullptr;
  if (files::lock_control_block(handle, locked) != files::BlockLock::kLocked) {
    return kAttachStatusUnreadable;
  }
  const int rc = locked->lastError != 0 ? locked->lastError : kAttachFailed;
  files::unlock_control_block(handle);
  return rc;
}

// The sizes of a new dataset.
struct DatasetShape {
  uint16_t pageSize;
  uint16_t keyLength;
  uint16_t initialPages;
  uint16_t growthPages;
};

// create_dataset_files, made while the create holds the lock file (no open
// or kill meets the files half made), which it still holds after a
// success: its handle is in `lock` then (0 after a failure).
int create_held(std::span<const char> name, const DatasetShape& shape,
                uint16_t& lock) {
  lock = 0;
  if (const int rc = probe_memory(); rc != 0) return rc;
  files::DatasetNames names;
  if (files::derive_dataset_names(name, names) != 0) return kOrdDosError;
  if (files::file_exists_probe(names.data) == 0) return kOrdAlreadyExists;
  // A log or a compaction's swap left by an older dataset of this name
  // must never be replayed into the new one.
  if (const int rc = pager::delete_log(names); rc != 0) return rc;
  if (const int rc = discard_file_swap(names); rc != 0) return rc;
  bool lock_made = false;
  uint16_t held = 0;
  if (const int rc = take_lock_file(names.lock, held, lock_made); rc != 0) {
    return rc;
  }
  bool data_made = false;
  int rc = kOrdDiskFull;
  // Free space is measured in the directory that is to hold the files.
  if (create_space_needed(shape.pageSize, shape.keyLength, shape.initialPages,
                          shape.growthPages) <=
      files::free_space_of(names.lock)) {
    rc = write_new_files(
        names,
        format::new_header(shape.pageSize, shape.keyLength, shape.initialPages,
                           shape.growthPages),
        data_made);
    rc = with_handle_shortage(rc);
  }
  if (rc != 0) {
    delete_made_files(names, data_made, held, lock_made);
    return rc;
  }
  lock = held;
  return 0;
}

}  // namespace

int create_dataset_files(std::span<const char> name, uint16_t page_size,
                         uint16_t key_length, uint16_t initial_pages,
                         uint16_t growth_pages) {
  uint16_t lock = 0;
  const int rc = create_held(
      name, {page_size, key_length, initial_pages, growth_pages}, lock);
  if (lock != 0) (void)files::file_close(lock);
  return rc;
}

int create_dataset(std::span<const char> name, uint16_t page_size,
                   uint16_t key_length, const LayoutArgument& layout) {
  uint16_t lock = 0;
  if (const int rc = create_held(
          name,
          {page_size, key_length, kCreateInitialPages, kCreateGrowthPages},
          lock);
      rc != 0) {
    return rc;
  }
  uint16_t handle = 0;
  // The open takes the lock file over, so that nobody else meets the
  // dataset before its layout is written and the files released.
  int rc = open_dataset_files(name, key_length, handle, lock);
  if (rc == 0) {
    rc = layout.refusal != 0 ? layout.refusal : define_on(handle, layout.text);
    if (const int released = release_dataset(handle); rc == 0) rc = released;
  }
  if (rc == 0) rc = commit_dataset_directory(name);
  if (rc != 0) (void)delete_dataset_files(name);
  return rc;
}

}  // namespace recmgr::lifecycle
