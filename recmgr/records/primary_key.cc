// recmgr/records/primary_key.cc - the primary key of a put or delete.
// Part of the record operations layer.
#include "recmgr/records/primary_key.h"

#include <algorithm>

#include "recmgr/codes/return_codes.h"
#include "recmgr/layout/key_descriptor.h"
#include "recmgr/records/key_text.h"

namespace recmgr::records {

int take_primary_key(files::ControlBlock& cb, HSTR key) {
  layout::KeyDescriptor& d0 = layout::descriptors_of(cb)[0];
  KeyText text;
  if (const int rc = read_key_argument(key, text); rc != 0) return rc;
  const auto longest =
      static_cast<std::size_t>(std::max<int>(d0.maxKeyLength, 0));
  if (text.size == 0 || text.size > longest ||
      !layout::set_value(d0.newValue, text.view())) {
    return kOrdInvalidKey;
  }
  return 0;
}

std::span<const uint8_t> primary_index_key(files::ControlBlock& cb) {
  return layout::index_key(layout::descriptors_of(cb)[0].newValue);
}

}  // namespace recmgr::records
