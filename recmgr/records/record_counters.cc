// recmgr/records/record_counters.cc - modificationCount and recordCount.
// Part of the record operations layer.
#include "recmgr/records/record_counters.h"

#include "recmgr/engine/control_access.h"
#include "recmgr/format/header_format.h"

namespace recmgr::records {

// The u32 add wraps at its top rather than saturating.
void count_modification(files::ControlBlock& cb) {
  engine::add_header_u32(cb, format::kModificationCountOffset, 1);
  cb.headerDirty = 1;
}

void count_record_added(files::ControlBlock& cb) {
  engine::add_header_u32(cb, format::kRecordCountOffset, 1);
  cb.headerDirty = 1;
}

void count_record_removed(files::ControlBlock& cb) {
  const uint32_t now =
      format::load_u32(engine::header_bytes(cb), format::kRecordCountOffset);
  // The test keeps a recordCount already at 0 from wrapping to its top. The header is marked dirty
  // even then.
  if (now > 0) engine::add_header_u32(cb, format::kRecordCountOffset, -1);
  cb.headerDirty = 1;
}

}  // namespace recmgr::records
