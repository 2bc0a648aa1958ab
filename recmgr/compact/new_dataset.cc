// recmgr/compact/new_dataset.cc - the new files of a compaction and the
// control block that fills them. Part of the compaction.
#include "recmgr/compact/new_dataset.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "include/ordxhost.h"
#include "platform/dos.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/cursor.h"
#include "recmgr/engine/first_key_cache.h"
#include "recmgr/engine/page.h"
#include "recmgr/files/file_access.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/map_format.h"
#include "recmgr/format/page_format.h"
#include "recmgr/lifecycle/attach.h"
#include "recmgr/lifecycle/detach.h"

namespace recmgr::compact {

namespace {

using files::ControlBlock;

// The code of a write that failed.
int write_failure() {
  return files::last_dos_error() == DOS_ERROR_HANDLE_DISK_FULL ? kOrdDiskFull
                                                               : kOrdDiskError;
}

// Writes all of `bytes` to the new file `file`. Returns 0, 11 or 14.
int write_all(uint16_t file, std::span<const uint8_t> bytes) {
  const auto count = static_cast<int32_t>(bytes.size());
  return files::file_write_long(file, bytes.data(), count) == count
             ? 0
             : write_failure();
}

// Makes the new file `path` and keeps its handle in `handle`. Returns 0,
// or 13.
int make_file(const char* path, uint16_t& handle) {
  const HFILE file = files::file_create_new(path);
  if (file == HFILE_ERROR) return kOrdDosError;
  handle = static_cast<uint16_t>(file);
  return 0;
}

// One empty page (page_format.h) stamped with the header's writeStamp.
std::vector<uint8_t> empty_page(const format::HeaderFields& header) {
  std::vector<uint8_t> page(header.pageSize, 0);
  engine::set_used_length(page, format::kEmptyPageUsed);
  (void)engine::set_page_stamp(page, header.writeStamp);
  return page;
}

// The map file of a dataset of one page: the header, then the map entry
// naming physical page 1.
std::vector<uint8_t> map_file(const format::HeaderFields& header) {
  std::vector<uint8_t> bytes(format::kMapOffset + format::kMapEntrySize, 0);
  (void)format::encode_header(header, bytes);
  (void)format::store_u32(bytes, format::kMapOffset, format::make_map_entry(1));
  return bytes;
}

// The three files made and written through the handles the block keeps.
int make_files(ControlBlock& cb, const files::SwapNames& swap,
               const format::HeaderFields& header) {
  if (const int rc = make_file(swap.data, cb.dataFile); rc != 0) return rc;
  if (const int rc = make_file(swap.index, cb.indexFile); rc != 0) return rc;
  if (const int rc = make_file(swap.map, cb.mapFile); rc != 0) return rc;
  if (const int rc = write_all(cb.dataFile, empty_page(header)); rc != 0) {
    return rc;
  }
  const std::vector<uint8_t> zero_slot(header.keySlotSize, 0);
  if (const int rc = write_all(cb.indexFile, zero_slot); rc != 0) return rc;
  return write_all(cb.mapFile, map_file(header));
}

// The block's fields for the new files: their paths and the header; no
// pager, no first-key cache, no layout (the engine copies entries, which
// need none).
void fill_block(ControlBlock& cb, const files::SwapNames& swap,
                const format::HeaderFields& header) {
  cb.openMode = files::kOpenShared;
  std::copy(std::begin(swap.data), std::end(swap.data), cb.dataPath);
  std::copy(std::begin(swap.index), std::end(swap.index), cb.indexPath);
  std::copy(std::begin(swap.map), std::end(swap.map), cb.mapPath);
  (void)format::encode_header(header, cb.header);
  cb.cacheCapacity = 0;
  cb.cursorBetween = 1;
  cb.writable = 1;
}

void close_file(uint16_t& handle) {
  if (handle != 0) (void)files::file_close(handle);
  handle = 0;
}

void free_block(uint16_t& handle) {
  if (handle != 0) GlobalFree(handle);
  handle = 0;
}

}  // namespace

NewDataset::~NewDataset() { release(); }

int NewDataset::make(const files::SwapNames& swap,
                     const format::HeaderFields& header) {
  if (const int rc = files::make_control_block(handle_); rc != 0) return rc;
  ControlBlock* cb = nullptr;
  (void)files::lock_control_block(handle_, cb);  // made unlocked just now
  if (cb == nullptr) return kOrdOutOfMemory;
  fill_block(*cb, swap, header);
  const int made = make_files(*cb, swap, header);
  files::unlock_control_block(handle_);
  if (made != 0) return made;
  block_ = lifecycle::attach_dataset(handle_);
  if (block_ == nullptr) {
    (void)files::lock_control_block(handle_, cb);
    const int rc =
        cb != nullptr && cb->lastError != 0 ? cb->lastError : kAttachFailed;
    if (cb != nullptr) files::unlock_control_block(handle_);
    return rc;
  }
  engine::goto_first(*block_);
  return block_->lastError;
}

int NewDataset::finish(format::SwapRecord& record) {
  block_ = nullptr;
  if (const int rc = lifecycle::detach_dataset(handle_, 0); rc != 0) {
    return rc;
  }
  ControlBlock* cb = nullptr;
  if (files::lock_control_block(handle_, cb) != files::BlockLock::kLocked) {
    return kOrdBadDatasetNumber;
  }
  std::array<int32_t, 3> lengths{};
  const std::array<uint16_t, 3> handles = {cb->dataFile, cb->indexFile,
                                           cb->mapFile};
  int rc = 0;
  for (std::size_t i = 0; i < handles.size() && rc == 0; ++i) {
    lengths[i] = files::file_seek(handles[i], 0, files::kSeekEnd);
    if (lengths[i] < 0 || files::file_commit(handles[i]) != 0) {
      rc = kOrdDiskError;
    }
  }
  files::unlock_control_block(handle_);
  record = {static_cast<uint32_t>(lengths[0]),
            static_cast<uint32_t>(lengths[1]),
            static_cast<uint32_t>(lengths[2])};
  release();
  return rc;
}

void NewDataset::release() {
  if (handle_ == 0) return;
  if (block_ != nullptr) {
    // Abandoned: nothing more goes into files that are to be deleted.
    block_->pageDirty = 0;
    block_->headerDirty = 0;
    block_->writeBackPending = 0;
    (void)lifecycle::detach_dataset(handle_, 0);
    block_ = nullptr;
  }
  ControlBlock* cb = nullptr;
  if (files::lock_control_block(handle_, cb) == files::BlockLock::kLocked) {
    close_file(cb->dataFile);
    close_file(cb->indexFile);
    close_file(cb->mapFile);
    free_block(cb->pageBufferHandle);
    free_block(cb->pageMapHandle);
    engine::cache_release(*cb);
  }
  GlobalFree(handle_);  // made by make(): a control block, locked or not
  handle_ = 0;
}

}  // namespace recmgr::compact
