// recmgr/layout/record_decoder.cc - the walk that unpacks an encoded record
// into a host record variable. Part of the layout layer.
#include "recmgr/layout/record_decoder.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "host/host_string.h"
#include "include/ordxhost.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/encoded_record_format.h"
#include "recmgr/format/page_format.h"
#include "recmgr/layout/host_record.h"
#include "recmgr/layout/record_fields.h"

namespace recmgr::layout {

namespace {

using format::fits;

// The encoded data still to be decoded.
class DataReader {
 public:
  explicit DataReader(std::span<const uint8_t> data) : data_(data) {}

  std::size_t left() const { return data_.size() - at_; }
  std::span<const uint8_t> take(std::size_t n) {
    const auto part = data_.subspan(at_, n);
    at_ += n;
    return part;
  }
  // Reads a string field's length word; 502 when it or its bytes run past
  // the data's end.
  int take_length(std::size_t& n) {
    if (left() < format::kStringLengthWidth) return kStoredRecordTruncated;
    n = format::load_u16(take(format::kStringLengthWidth), 0);
    return n > left() ? kStoredRecordTruncated : 0;
  }

 private:
  std::span<const uint8_t> data_;
  std::size_t at_ = 0;
};

int decode_number(std::span<uint8_t> field, DataReader& r) {
  if (r.left() < field.size()) return kStoredRecordTruncated;
  const auto bytes = r.take(field.size());
  std::copy(bytes.begin(), bytes.end(), field.begin());
  return 0;
}

int decode_fixed_string(std::span<uint8_t> field, DataReader& r) {
  std::fill(field.begin(), field.end(), uint8_t{' '});
  std::size_t n = 0;
  if (const int rc = r.take_length(n); rc != 0) return rc;
  if (n > field.size()) return kStoredRecordTruncated;
  const auto bytes = r.take(n);
  std::copy(bytes.begin(), bytes.end(), field.begin());
  return 0;
}

// The `$` field (4 bytes holding a handle) takes a new string with
// `bytes`, or 0 when there are none; its old string is released.
int decode_var_string(std::span<uint8_t> field,
                      std::span<const uint8_t> bytes) {
  const HSTR old = format::load_u32(field, 0);
  HSTR made = 0;
  if (!bytes.empty()) {
    // Made before the old string goes, so a failure leaves the field whole.
    made = host::host_string_create(bytes.data(),
                                    static_cast<uint16_t>(bytes.size()));
    if (made == 0) return kOrdOutOfMemory;
  } else if (old != 0 && !host_string_usable(old)) {
    return kOrdBadFormat;
  }
  if (old != 0) host::host_string_release(old);
  (void)format::store_u32(field, 0, made);
  return 0;
}

// Decodes field `t` at `h` of the host variable. Returns 0, 5, 12 or 502.
int decode_field(std::span<uint8_t> record, const FieldToken& t, std::size_t h,
                 DataReader& r) {
  if (t.kind == FieldKind::kNumber) {
    if (r.left() < t.width) return kStoredRecordTruncated;
    if (!fits(record.size(), h, t.width)) return kOrdBadFormat;
    return decode_number(record.subspan(h, t.width), r);
  }
  if (t.kind == FieldKind::kFixedString) {
    if (!fits(record.size(), h, t.width)) return kOrdBadFormat;
    return decode_fixed_string(record.subspan(h, t.width), r);
  }
  std::size_t n = 0;
  if (const int rc = r.take_length(n); rc != 0) return rc;
  if (!fits(record.size(), h, t.width)) return kOrdBadFormat;
  return decode_var_string(record.subspan(h, t.width), r.take(n));
}

// Decodes field after field while the layout has fields and data is left.
int decode_fields(std::span<uint8_t> record, std::string_view layout,
                  DataReader& r) {
  std::size_t pos = 0;
  std::size_t h = 0;
  while (r.left() > 0) {
    const FieldToken t = next_field(layout, pos);
    if (t.kind == FieldKind::kEnd) return 0;
    if (t.kind == FieldKind::kBad) return kOrdBadFormat;
    if (const int rc = decode_field(record, t, h, r); rc != 0) return rc;
    h += t.width;
  }
  return 0;
}

}  // namespace

int decode_record_data(std::span<const uint8_t> data, std::string_view layout,
                       void* address) {
  std::span<uint8_t> record;
  if (const int rc = host_record_extent(address, record); rc != 0) return rc;
  DataReader reader(data);
  return decode_fields(record, layout, reader);
}

int decode_record(uint16_t block, std::string_view layout, void* address) {
  std::span<uint8_t> record;
  if (const int rc = host_record_extent(address, record); rc != 0) return rc;
  if (block == 0) return 0;
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
  if (bytes == nullptr) return 0;
  const auto image = std::span<const uint8_t>(bytes, GlobalSize(block));
  std::span<const uint8_t> data;
  if (image.size() >= format::kRecordDataOffset) {
    const std::size_t stated =
        format::load_u16(image, format::kRecordLengthOffset);
    data = image.subspan(
        format::kRecordDataOffset,
        std::min(stated, image.size() - format::kRecordDataOffset));
  }
  DataReader reader(data);
  const int rc = decode_fields(record, layout, reader);
  GlobalUnlock(block);
  return rc;
}

}  // namespace recmgr::layout
