// recmgr/records/index_sweep.cc - finding and deleting the secondary index
// keys that name one primary key. Part of the record operations layer.
#include "recmgr/records/index_sweep.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/cursor.h"
#include "recmgr/engine/delete.h"
#include "recmgr/engine/entry_order.h"
#include "recmgr/layout/key_descriptor.h"

namespace recmgr::records {

namespace {

using Key = std::vector<uint8_t>;

// True when the stored index key `key` (tag, value, 01h, primary key) names
// `primary`.
bool names(std::span<const uint8_t> key, std::span<const uint8_t> primary) {
  const auto sep = std::find(key.begin() + 1, key.end(), layout::kKeySeparator);
  if (sep == key.end()) return false;
  const auto at = static_cast<std::size_t>(sep - key.begin()) + 1;
  return engine::compare_keys(key.subspan(at), primary) == 0;
}

// Adds to `found` the index keys under `tag` that name `primary`, walking
// them from the first in key order.
int collect(files::ControlBlock& cb, uint8_t tag,
            std::span<const uint8_t> primary, std::vector<Key>& found) {
  const uint8_t start[] = {tag};
  auto e = engine::find_key(cb, start);
  if (!e && cb.lastError == 0) e = engine::next_entry(cb);
  while (e && e->key[0] == tag) {
    if (engine::starts_record(e->fragment) && names(e->key, primary)) {
      found.emplace_back(e->key.begin(), e->key.end());
    }
    e = engine::next_entry(cb);
  }
  return cb.lastError;
}

}  // namespace

bool stored_values_unreadable(int take_code) {
  return take_code == kFieldPastRecordEnd ||
         take_code == kOrdInvalidSecondaryKey;
}

int sweep_index_keys(files::ControlBlock& cb) {
  const auto all = layout::descriptors_of(cb);
  const auto primary = layout::index_key(all[0].newValue).subspan(1);
  std::vector<Key> found;
  for (std::size_t i = 1; i < all.size(); ++i) {
    if (const int rc = collect(cb, layout::key_tag(all[i]), primary, found);
        rc != 0) {
      return rc;
    }
  }
  for (const Key& key : found) {
    const int rc = engine::delete_record(cb, key);
    if (rc != 0 && rc != kOrdNotFound) return rc;
  }
  for (layout::KeyDescriptor& d : all) (void)layout::set_value(d.oldValue, {});
  return 0;
}

}  // namespace recmgr::records
