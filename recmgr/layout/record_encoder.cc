// recmgr/layout/record_encoder.cc - measuring and writing an encoded
// record. Part of the layout layer.
#include "recmgr/layout/record_encoder.h"

#include <array>
#include <cstring>
#include <span>

#include "host/host_string.h"
#include "include/ordxhost.h"
#include "recmgr/codes/corruption.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/encoded_record_format.h"
#include "recmgr/format/page_format.h"
#include "recmgr/layout/host_record.h"
#include "recmgr/layout/record_fields.h"

namespace recmgr::layout {

namespace {

using format::fits;

// The length of a fixed string without its trailing blanks.
std::size_t trimmed_length(std::span<const uint8_t> field) {
  std::size_t n = field.size();
  while (n > 0 && field[n - 1] == ' ') --n;
  return n;
}

// What the measuring walk learns: the total, and each `$` field's length
// (asked once, so that both walks agree).
struct Measure {
  std::size_t total = 0;
  std::array<uint16_t, format::kMaxCodecLayoutLength> stringLengths{};
  std::size_t strings = 0;
};

// The length of the host string `handle` (0 for handle 0). Returns 0 or 5
// for a handle that names no live string.
int string_length(HSTR handle, uint16_t& length) {
  length = 0;
  if (handle == 0) return 0;
  length = host::host_string_length(handle);
  // An unknown handle reports length 0; only then is the text asked for.
  if (length == 0 && host::host_string_chars(handle) == nullptr) {
    return kOrdBadFormat;
  }
  return 0;
}

// Adds the field `t` at `h` to the measure. Returns 0 or 5.
int measure_field(std::span<const uint8_t> record, const FieldToken& t,
                  std::size_t& h, Measure& m) {
  if (!fits(record.size(), h, t.width)) return kOrdBadFormat;
  if (t.kind == FieldKind::kNumber) {
    m.total += t.width;
  } else if (t.kind == FieldKind::kFixedString) {
    m.total +=
        format::kStringLengthWidth + trimmed_length(record.subspan(h, t.width));
  } else {
    uint16_t length = 0;
    if (const int rc = string_length(format::load_u32(record, h), length);
        rc != 0) {
      return rc;
    }
    m.stringLengths[m.strings++] = length;
    m.total += format::kStringLengthWidth + length;
  }
  h += t.width;
  return 0;
}

// The first walk: the layout over the record, adding up the encoded bytes
// (kOrdBadFormat once they pass kMaxEncodedLength).
int measure_record(std::span<const uint8_t> record, std::string_view layout,
                   Measure& m) {
  std::size_t pos = 0;
  std::size_t h = 0;
  for (;;) {
    const FieldToken t = next_field(layout, pos);
    if (t.kind == FieldKind::kEnd) return 0;
    if (t.kind == FieldKind::kBad) return kOrdBadFormat;
    if (const int rc = measure_field(record, t, h, m); rc != 0) return rc;
    if (m.total > format::kMaxEncodedLength) return kOrdBadFormat;
  }
}

// Appends bytes to the encoded record, never past its measured end.
class RecordWriter {
 public:
  explicit RecordWriter(std::span<uint8_t> out) : out_(out) {}

  [[nodiscard]] bool put(const void* bytes, std::size_t n) {
    if (!fits(out_.size(), at_, n)) return false;
    if (n > 0) std::memcpy(out_.data() + at_, bytes, n);
    at_ += n;
    return true;
  }
  [[nodiscard]] bool put_length(std::size_t n) {
    if (!format::store_u16(out_, at_, static_cast<uint16_t>(n))) return false;
    at_ += format::kStringLengthWidth;
    return true;
  }
  bool complete() const { return at_ == out_.size(); }

 private:
  std::span<uint8_t> out_;
  std::size_t at_ = 0;
};

// Writes one field; the walk has measured it. Returns 0 or 5.
int write_field(std::span<const uint8_t> record, const FieldToken& t,
                std::size_t h, const Measure& m, std::size_t& strings,
                RecordWriter& w) {
  const auto field = record.subspan(h, t.width);
  bool ok = true;
  if (t.kind == FieldKind::kNumber) {
    ok = w.put(field.data(), field.size());
  } else if (t.kind == FieldKind::kFixedString) {
    const std::size_t n = trimmed_length(field);
    ok = w.put_length(n) && w.put(field.data(), n);
  } else {
    const uint16_t n = m.stringLengths[strings++];
    const char* text = nullptr;
    if (n > 0) {
      text = host::host_string_chars(format::load_u32(record, h));
      if (text == nullptr) return kOrdBadFormat;
    }
    ok = w.put_length(n) && w.put(text, n);
  }
  return ok ? 0 : corruption(kOrdBadFormat);
}

// The second walk, writing what the first one measured; it must end
// exactly at the measured end.
int write_record(std::span<const uint8_t> record, std::string_view layout,
                 const Measure& m, std::span<uint8_t> out) {
  RecordWriter w(out);
  std::size_t pos = 0;
  std::size_t h = 0;
  std::size_t strings = 0;
  for (FieldToken t = next_field(layout, pos); t.kind != FieldKind::kEnd;
       t = next_field(layout, pos)) {
    if (const int rc = write_field(record, t, h, m, strings, w); rc != 0) {
      return rc;
    }
    h += t.width;
  }
  return w.complete() ? 0 : corruption(kOrdBadFormat);
}

// Allocates the block of T + 2 bytes (length word T, then the data) and
// fills it with the second walk; a failed walk frees it again.
int make_block(std::span<const uint8_t> record, std::string_view layout,
               const Measure& m, uint16_t& block) {
  const std::size_t size = format::kRecordDataOffset + m.total;
  const uint16_t handle =
      GlobalAlloc(GMEM_MOVEABLE, static_cast<uint32_t>(size));
  if (handle == 0) return kOrdOutOfMemory;
  auto* bytes = static_cast<uint8_t*>(GlobalLock(handle));
  if (bytes == nullptr) {
    GlobalFree(handle);
    return kOrdOutOfMemory;
  }
  const auto image = std::span<uint8_t>(bytes, size);
  (void)format::store_u16(image, format::kRecordLengthOffset,
                          static_cast<uint16_t>(m.total));
  const int rc =
      write_record(record, layout, m, image.subspan(format::kRecordDataOffset));
  GlobalUnlock(handle);
  if (rc != 0) {
    GlobalFree(handle);
    return rc;
  }
  block = handle;
  return 0;
}

}  // namespace

int encode_record(void* address, std::string_view layout, uint16_t& block) {
  block = 0;
  std::span<uint8_t> record;
  if (const int rc = host_record_extent(address, record); rc != 0) return rc;
  if (layout.size() > format::kMaxCodecLayoutLength) return kOrdBadFormat;
  Measure m;
  if (const int rc = measure_record(record, layout, m); rc != 0) return rc;
  if (m.total == 0) return 0;
  return make_block(record, layout, m, block);
}

}  // namespace recmgr::layout
