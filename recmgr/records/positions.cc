// recmgr/records/positions.cc - beginning and end positions of a key. Part
// of the record operations layer.
#include "recmgr/records/positions.h"

#include <array>
#include <span>

#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/cursor.h"
#include "recmgr/layout/key_descriptor.h"
#include "recmgr/lifecycle/attach.h"
#include "recmgr/records/dataset_use.h"
#include "recmgr/records/step_memo.h"

namespace recmgr::records {

namespace {

// An unknown key number returns 7 before currentKey is touched. The end position is 254 FFh bytes
// and the beginning is empty. forget_step drops the remembered cursor place so the next search
// starts from this new currentKey.
int position_attached(files::ControlBlock& cb, int key_number, KeyEnd end) {
  layout::KeyDescriptor* d = layout::descriptor_for_key(cb, key_number);
  if (d == nullptr) return kOrdBadParameterValue;
  std::array<char, kEndMarkerLength> marker;
  marker.fill(static_cast<char>(0xFF));
  const std::span<const char> value = end == KeyEnd::kEnd
                                          ? std::span<const char>(marker)
                                          : std::span<const char>();
  (void)layout::set_value(d->currentKey, value);
  forget_step(*d);
  (void)engine::find_key(cb, layout::index_key(d->currentKey));
  return 0;
}

}  // namespace

// The positioning result passes through end_write, which releases the dataset and gives the call's
// final code.
int set_key_position(uint16_t handle, int key_number, KeyEnd end) {
  DatasetCall call(handle);
  files::ControlBlock* cb = call.block();
  if (cb == nullptr) return call.attach_failure();
  return call.end_write(position_attached(*cb, key_number, end));
}

}  // namespace recmgr::records
