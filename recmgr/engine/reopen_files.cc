// recmgr/engine/reopen_files.cc - setting file lengths and reopening the
// dataset's files. Part of the page engine.
#include "recmgr/engine/reopen_files.h"

#include <cstdint>

#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/files/file_access.h"

namespace recmgr::engine {

namespace {

// The DOS error for "no better reason known".
constexpr uint16_t kGeneralFailure = 31;
// Bytes the map file reserves per unit of the header word at offset 16.
constexpr uint32_t kReservedUnitBytes = 80;
// DOS errors that say a file is not there.
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;

// The extended error of a failed step.
int16_t failure_code() {
  const uint16_t error = files::last_dos_error();
  return static_cast<int16_t>(error != 0 ? error : kGeneralFailure);
}

// Closes `handle` and opens `path` again; false (handle 0) when the open
// fails.
bool reopen(const char* path, int mode, uint16_t& handle) {
  (void)files::file_close(handle);
  handle = 0;
  const HFILE file = files::file_open(path, mode);
  if (file == HFILE_ERROR) return false;
  handle = static_cast<uint16_t>(file);
  return true;
}

// The first-key file: one that cannot be opened again is removed so that
// it never goes stale; when that fails too its path stays and first-key
// writes are refused.
bool reopen_first_key_file(ControlBlock& cb) {
  if (reopen(cb.indexPath, cb.openMode, cb.indexFile)) return true;
  const uint16_t error = files::last_dos_error();
  const bool missing = error == kFileNotFound || error == kPathNotFound;
  if (missing || files::file_delete(cb.indexPath) != -1) {
    cb.indexPath[0] = '\0';
  }
  return false;
}

// The map file's length for the slots in use and free.
uint32_t map_file_length(const ControlBlock& cb) {
  const uint32_t reserved =
      files::load_u16(header_bytes(cb), files::kReserved16Offset);
  return files::kMapOffset + kReservedUnitBytes * reserved +
         static_cast<uint32_t>(files::map_bytes(map_slots(cb)));
}

}  // namespace

int16_t set_file_length(uint16_t file, uint32_t length) {
  const auto offset = static_cast<int32_t>(length);
  if (files::file_seek(file, offset, files::kSeekStart) != offset) {
    return failure_code();
  }
  const uint8_t nothing = 0;
  if (files::file_write(file, &nothing, 0) != 0) return failure_code();
  return 0;
}

int reopen_files(ControlBlock& cb, bool set_lengths) {
  bool ok = true;
  const uint32_t slots = map_slots(cb);
  if (set_lengths) {
    ok &= set_file_length(cb.dataFile, slots * uint32_t{page_size(cb)}) == 0;
  }
  ok &= reopen(cb.dataPath, cb.openMode, cb.dataFile);
  if (cb.indexFile != 0) {
    if (set_lengths) {
      ok &= set_file_length(cb.indexFile,
                            slots * uint32_t{key_slot_size(cb)}) == 0;
    }
    ok &= reopen_first_key_file(cb);
  }
  if (set_lengths) ok &= set_file_length(cb.mapFile, map_file_length(cb)) == 0;
  ok &= reopen(cb.mapPath, cb.openMode, cb.mapFile);
  return ok ? 0 : kOrdDiskError;
}

}  // namespace recmgr::engine
