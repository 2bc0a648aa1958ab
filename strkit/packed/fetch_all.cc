// strkit/packed/fetch_all.cc - SS_FETCHALL: a packed item string unpacked
// into a host record variable, field by field, from a private copy of the
// packed bytes (the host strings it assigns cannot move what it reads).
#include <algorithm>
#include <cstddef>
#include <string>

#include "host/export_guard.h"
#include "host/host_string.h"
#include "include/lexorn.h"
#include "strkit/common/export_lock.h"
#include "strkit/packed/item_format.h"
#include "strkit/packed/layout_scan.h"
#include "strkit/packed/memory_bounds.h"
#include "strkit/packed/string_args.h"

namespace strkit::packed {
namespace {

// One walk over the packed bytes and the record's fields.
class RecordUnpacker {
 public:
  RecordUnpacker(std::span<const uint8_t> packed, std::span<uint8_t> record)
      : packed_(packed), record_(record) {}

  bool bytes_left() const { return p_ < packed_.size(); }

  int element(const Element& element) {
    if (is_numeric(element.type)) return numbers(element);
    if (element.type == ItemType::kFixedString) return fixed_texts(element);
    return strings(element);
  }

 private:
  std::size_t left() const { return packed_.size() - p_; }

  // The next `bytes` bytes of the record; SS_BAD_LAYOUT past its block.
  int take(uint64_t bytes, std::span<uint8_t>& field) {
    if (bytes > record_.size() - pos_) return SS_BAD_LAYOUT;
    field = record_.subspan(pos_, bytes);
    pos_ += bytes;
    return 0;
  }

  // The length word at p (checked against the bytes left), or false.
  bool text_length(uint16_t& length) const {
    if (left() < kLengthWordBytes) return false;
    length = load_u16(packed_.subspan(p_).first<2>(), 0);
    return length <= left() - kLengthWordBytes;
  }

  int numbers(const Element& element);
  int fixed_texts(const Element& element);
  int strings(const Element& element);
  int string_item(uint32_t handle, const Element& element, bool first,
                  std::span<uint8_t> field);

  std::span<const uint8_t> packed_;
  std::span<uint8_t> record_;
  std::size_t p_ = 0;
  std::size_t pos_ = 0;
};

int RecordUnpacker::numbers(const Element& element) {
  const std::size_t width =
      static_cast<std::size_t>(numeric_width(element.type));
  for (uint64_t i = 0; i < element.item_count(); ++i) {
    std::span<uint8_t> field;
    if (const int rc = take(width, field); rc != 0) return rc;
    if (left() < width) return SS_TYPE_MISMATCH;  // too short
    std::copy_n(packed_.begin() + p_, width, field.begin());
    p_ += width;
  }
  return 0;
}

int RecordUnpacker::fixed_texts(const Element& element) {
  for (uint64_t i = 0; i < element.item_count(); ++i) {
    std::span<uint8_t> field;
    if (const int rc = take(element.fixedWidth, field); rc != 0) return rc;
    uint16_t length = 0;
    if (!text_length(length) || length > element.fixedWidth) {
      return SS_TYPE_MISMATCH;  // too short, or longer than its field
    }
    std::fill(field.begin(), field.end(), kPadByte);
    std::copy_n(packed_.begin() + p_ + kLengthWordBytes, length, field.begin());
    p_ += kLengthWordBytes + length;
  }
  return 0;
}

}  // namespace
}  // namespace strkit::packed

namespace strkit::packed {
namespace {

int RecordUnpacker::strings(const Element& element) {
  for (uint32_t piece = 0; piece < element.repeat; ++piece) {
    std::span<uint8_t> field;
    if (const int rc = take(kHandleFieldBytes, field); rc != 0) return rc;
    uint32_t handle = load_u32(field.first<4>(), 0);
    if (handle == 0 && element.array > 1) return SS_NULL_ARRAY_HANDLE;
    for (uint32_t item = 0; item < element.array; ++item) {
      if (const int rc = string_item(handle, element, item == 0, field);
          rc != 0) {
        return rc;
      }
      handle = next_array_handle(handle);
    }
  }
  return 0;
}

// One item of a $ piece: its variable is created, assigned or released.
int RecordUnpacker::string_item(uint32_t handle, const Element& element,
                                bool first, std::span<uint8_t> field) {
  uint16_t length = 0;
  if (!text_length(length)) return SS_MALFORMED;
  const uint8_t* text = packed_.data() + p_ + kLengthWordBytes;
  p_ += kLengthWordBytes + length;
  if (handle == 0) {
    if (!first) return SS_BAD_LAYOUT;  // an array handle never advances to 0
    if (length == 0) return 0;
    const HSTR made = host::host_string_create(text, length);
    if (made == 0) return SS_MALFORMED;
    store_u32(field.first<4>(), 0, made);
    return 0;
  }
  if (!string_handle_valid(handle)) return SS_BAD_LAYOUT;
  HSTR slot = handle;
  if (length > 0) {
    return host::host_string_assign(&slot, text, length) ? SS_MALFORMED : 0;
  }
  if (element.array == 1) {
    host::host_string_release(handle);
    store_u32(field.first<4>(), 0, 0);
    return 0;
  }
  return host::host_string_assign(&slot, "", 0) ? SS_MALFORMED : 0;
}

// The walk: ends when the packed bytes run out (0: the fields not reached
// keep their values) or when the layout ends with bytes left over.
int unpack_record(std::span<const char> layout, std::span<const uint8_t> packed,
                  std::span<uint8_t> record) {
  RecordUnpacker unpacker(packed, record);
  LayoutScanner scanner(layout);
  for (;;) {
    if (!unpacker.bytes_left()) return 0;
    const ScanStep step = scanner.next();
    if (step == ScanStep::kEnd) return SS_MALFORMED;
    if (step == ScanStep::kStop) return SS_BAD_LAYOUT;
    if (step != ScanStep::kElement) continue;
    if (const int rc = unpacker.element(scanner.element()); rc != 0) {
      return rc;
    }
  }
}

// Copies the packed string into `copy` (its length word, then its bytes).
int copy_packed(HSTR packed, uint16_t length, std::span<uint8_t> copy) {
  store_u16(copy.first<2>(), 0, length);
  if (length == 0) return 0;
  const char* chars = host::host_string_chars(packed);
  if (chars == nullptr) return SS_MALFORMED;
  std::copy_n(chars, length, copy.begin() + kLengthWordBytes);
  return 0;
}

int fetch_all(HSTR packed, HSTR layout_handle, void* record) {
  std::string layout;
  if (const int rc = read_record_layout(layout_handle, layout); rc != 0) {
    return rc;
  }
  const uint16_t length = host::host_string_length(packed);
  const uint32_t copy_size = uint32_t{length} + kLengthWordBytes;
  const uint16_t block = GlobalAlloc(GMEM_MOVEABLE, copy_size);
  if (block == 0) return SS_MALFORMED;
  auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
  int rc = SS_MALFORMED;
  if (bytes != nullptr) {
    const std::span<uint8_t> copy(bytes, copy_size);
    std::span<uint8_t> extent;
    rc = copy_packed(packed, length, copy);
    if (rc == 0) rc = record_extent(record, extent);
    if (rc == 0) {
      rc = unpack_record(layout, copy.subspan(kLengthWordBytes), extent);
    }
    (void)GlobalUnlock(block);
  }
  (void)GlobalFree(block);
  return rc;
}

}  // namespace
}  // namespace strkit::packed

extern "C" LEXORN_API int16_t SS_FETCHALL(HSTR packed, HSTR layout,
                                          void* record) {
  strkit::common::ExportLock lock;
  return host::run_guarded<int16_t>(SS_MALFORMED, [&] {
    return static_cast<int16_t>(
        strkit::packed::fetch_all(packed, layout, record));
  });
}
