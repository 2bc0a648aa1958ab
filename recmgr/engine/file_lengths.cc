// recmgr/engine/file_lengths.cc - setting the lengths of a dataset's
// files. Part of the page engine.
#include "recmgr/engine/file_lengths.h"

#include <cstdint>

#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/files/file_access.h"
#include "recmgr/pager/pager.h"

namespace recmgr::engine {

namespace {

// Bytes the map file reserves per unit of the header word at offset 16.
constexpr uint32_t kReservedUnitBytes = 80;

// The extended error of a failed step (general failure when no better
// reason is known).
int16_t failure_code() {
  const uint16_t error = files::last_dos_error();
  return static_cast<int16_t>(error != 0 ? error : DOS_ERROR_GEN_FAILURE);
}

// The map file's length for the slots in use and free.
uint32_t map_file_length(const ControlBlock& cb) {
  const uint32_t reserved =
      format::load_u16(header_bytes(cb), format::kReserved16Offset);
  return format::kMapOffset + kReservedUnitBytes * reserved +
         static_cast<uint32_t>(format::map_bytes(map_slots(cb)));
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

int fit_file_lengths(ControlBlock& cb) {
  const uint32_t slots = map_slots(cb);
  bool ok = pager::set_length(cb, format::FileKind::kData,
                              slots * uint32_t{page_size(cb)});
  if (cb.indexFile != 0) {
    ok &= pager::set_length(cb, format::FileKind::kFirstKey,
                            slots * uint32_t{key_slot_size(cb)});
  }
  ok &= pager::set_length(cb, format::FileKind::kMap, map_file_length(cb));
  return ok ? 0 : kOrdDiskError;
}

}  // namespace recmgr::engine
