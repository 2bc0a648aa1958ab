// recmgr/records/read_record.cc - reading a record into a host record
// variable. Part of the record operations layer.
#include "recmgr/records/read_record.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "recmgr/codes/return_codes.h"
#include "recmgr/layout/key_descriptor.h"
#include "recmgr/layout/record_decoder.h"
#include "recmgr/records/stored_record.h"

namespace recmgr::records {

// strnlen is bounded by the array's size, so a layoutText that fills its array with no NUL yields
// the whole array rather than reading past it.
std::string_view layout_of(const files::ControlBlock& cb) {
  return std::string_view(cb.layoutText,
                          strnlen(cb.layoutText, sizeof cb.layoutText));
}

// Descriptor 0 is the primary key. Its newValue receives `primary`, and the record is found by
// that value's index key. The data is viewed in place and decoded straight into `record`.
int read_record_into(files::ControlBlock& cb, std::span<const char> primary,
                     void* record) {
  const auto all = layout::descriptors_of(cb);
  if (all.empty()) return kOrdBadParameterValue;
  layout::KeyDescriptor& d0 = all[0];
  const char separator = static_cast<char>(layout::kKeySeparator);
  // A primary holding the separator byte is refused, as is one set_value rejects. Secondary index
  // keys put that byte between a value and the primary key.
  if (std::find(primary.begin(), primary.end(), separator) != primary.end() ||
      !layout::set_value(d0.newValue, primary)) {
    return kOrdBadParameterValue;
  }
  // `gathered` owns a joined copy only for a record of several fragments. Otherwise `data` points
  // into the page buffer, so decoding must finish before the page changes.
  std::unique_ptr<uint8_t[]> gathered;
  std::span<const uint8_t> data;
  const int rc =
      find_stored_data(cb, layout::index_key(d0.newValue), gathered, data);
  if (rc != 0) return rc;
  return layout::decode_record_data(data, layout_of(cb), record);
}

}  // namespace recmgr::records
