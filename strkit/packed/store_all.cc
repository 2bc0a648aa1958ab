// strkit/packed/store_all.cc - SS_STOREALL: a host record variable packed
// into a packed item string in two passes (size, then bytes), so that the
// string is built in one block of exactly its size and assigned once.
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

// Largest packed string SS_STOREALL makes: its length and a length word fit
// in 16 bits.
constexpr uint64_t kMaxStoreAllBytes = kMaxPackedBytes - kLengthWordBytes;

// Where the packed bytes go: counted only (the size pass), or counted and
// written into `out` (the byte pass).
class PackedSink {
 public:
  PackedSink() = default;
  explicit PackedSink(std::span<uint8_t> out) : out_(out), writing_(true) {}

  uint64_t size() const { return size_; }
  bool overflowed() const { return overflowed_; }

  void put_bytes(std::span<const uint8_t> bytes) {
    if (room(bytes.size())) std::copy(bytes.begin(), bytes.end(), at());
    size_ += bytes.size();
  }

  // A string item: its length word, then its text.
  void put_text(std::span<const uint8_t> text) {
    if (room(kLengthWordBytes + text.size())) {
      store_u16(std::span<uint8_t, 2>(at(), 2), 0,
                static_cast<uint16_t>(text.size()));
      std::copy(text.begin(), text.end(), at() + kLengthWordBytes);
    }
    size_ += kLengthWordBytes + text.size();
  }

  // The size pass: a string item of `length` bytes, counted only (in the
  // byte pass it would leave a gap, so there it counts as an overflow).
  void count_text(uint64_t length) {
    overflowed_ = overflowed_ || writing_;
    size_ += kLengthWordBytes + length;
  }

  // `count` empty string items.
  void put_empty_texts(uint64_t count) {
    const uint64_t bytes = count * kLengthWordBytes;
    if (room(bytes)) std::fill_n(at(), bytes, uint8_t{0});
    size_ += bytes;
  }

 private:
  uint8_t* at() { return out_.data() + size_; }
  bool room(uint64_t bytes) {
    if (!writing_ || overflowed_) return false;
    if (size_ + bytes <= out_.size()) return true;
    overflowed_ = true;
    return false;
  }

  std::span<uint8_t> out_;
  bool writing_ = false;
  bool overflowed_ = false;
  uint64_t size_ = 0;
};

// One pass over the record's fields, element by element.
class RecordPacker {
 public:
  RecordPacker(std::span<uint8_t> record, PackedSink& sink, bool writing)
      : record_(record), sink_(sink), writing_(writing) {}

  int element(const Element& element) {
    if (is_numeric(element.type)) return numbers(element);
    if (element.type == ItemType::kFixedString) return fixed_texts(element);
    return strings(element);
  }

 private:
  // The next `bytes` bytes of the record; SS_BAD_LAYOUT past its block.
  int take(uint64_t bytes, std::span<uint8_t>& field) {
    if (bytes > record_.size() - pos_) return SS_BAD_LAYOUT;
    field = record_.subspan(pos_, bytes);
    pos_ += bytes;
    return 0;
  }

  int numbers(const Element& element);
  int fixed_texts(const Element& element);
  int strings(const Element& element);
  int string_item(uint32_t handle);

  std::span<uint8_t> record_;
  std::size_t pos_ = 0;
  PackedSink& sink_;
  bool writing_;
};

int RecordPacker::numbers(const Element& element) {
  std::span<uint8_t> fields;
  if (const int rc =
          take(element.item_count() * numeric_width(element.type), fields);
      rc != 0) {
    return rc;
  }
  sink_.put_bytes(fields);
  return 0;
}

int RecordPacker::fixed_texts(const Element& element) {
  const uint16_t width = element.fixedWidth;
  if (width == 0) {  // every field is empty and takes no record bytes
    sink_.put_empty_texts(element.item_count());
    return 0;
  }
  for (uint64_t i = 0; i < element.item_count(); ++i) {
    std::span<uint8_t> field;
    if (const int rc = take(width, field); rc != 0) return rc;
    std::size_t length = width;
    while (length > 0 && field[length - 1] == kPadByte) --length;
    sink_.put_text(field.first(length));
  }
  return 0;
}

// One item of a $ piece, through its host string handle.
int RecordPacker::string_item(uint32_t handle) {
  if (handle == 0) {
    sink_.put_empty_texts(1);
    return 0;
  }
  if (!string_handle_valid(handle)) return SS_BAD_LAYOUT;
  const uint16_t length = host::host_string_length(handle);
  if (!writing_) {
    sink_.count_text(length);
    return 0;
  }
  const char* chars = host::host_string_chars(handle);
  if (length != 0 && chars == nullptr) return SS_MALFORMED;
  sink_.put_text(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(chars), length));
  return 0;
}

int RecordPacker::strings(const Element& element) {
  for (uint32_t piece = 0; piece < element.repeat; ++piece) {
    std::span<uint8_t> field;
    if (const int rc = take(kHandleFieldBytes, field); rc != 0) return rc;
    uint32_t handle = load_u32(field.first<4>(), 0);
    for (uint32_t item = 0; item < element.array; ++item) {
      if (const int rc = string_item(handle); rc != 0) return rc;
      handle = next_array_handle(handle);
    }
  }
  return 0;
}

}  // namespace
}  // namespace strkit::packed

namespace strkit::packed {
namespace {

// One pass over layout and record: the size pass (`writing` false) or the
// byte pass.
int pack_record(std::span<const char> layout, std::span<uint8_t> record,
                PackedSink& sink, bool writing) {
  RecordPacker packer(record, sink, writing);
  LayoutScanner scanner(layout);
  for (;;) {
    const ScanStep step = scanner.next();
    if (step == ScanStep::kEnd) return 0;
    if (step == ScanStep::kStop) return SS_BAD_LAYOUT;
    if (step != ScanStep::kElement) continue;
    if (const int rc = packer.element(scanner.element()); rc != 0) return rc;
  }
}

// The byte pass into a block of `size` + 2 bytes (the length word, then the
// packed bytes), then the one assignment to the packed variable.
int write_and_assign(std::span<const char> layout, std::span<uint8_t> record,
                     uint16_t size, HSTR packed) {
  const uint16_t block = GlobalAlloc(GMEM_MOVEABLE, size + kLengthWordBytes);
  if (block == 0) return SS_MALFORMED;
  auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
  int rc = SS_MALFORMED;
  if (bytes != nullptr) {
    const std::span<uint8_t> all(bytes, size + kLengthWordBytes);
    store_u16(all.first<2>(), 0, size);
    PackedSink sink(all.subspan(kLengthWordBytes));
    rc = pack_record(layout, record, sink, true);
    if (rc == 0 && (sink.overflowed() || sink.size() != size)) {
      rc = SS_MALFORMED;  // a string changed between the passes
    }
    HSTR slot = packed;
    if (rc == 0 &&
        host::host_string_assign(&slot, all.data() + kLengthWordBytes, size)) {
      rc = SS_MALFORMED;
    }
    (void)GlobalUnlock(block);
  }
  (void)GlobalFree(block);
  return rc;
}

int store_all(void* record, HSTR layout_handle, HSTR packed) {
  std::string layout;
  if (const int rc = read_record_layout(layout_handle, layout); rc != 0) {
    return rc;
  }
  std::span<uint8_t> extent;
  if (const int rc = record_extent(record, extent); rc != 0) return rc;
  PackedSink counter;
  if (const int rc = pack_record(layout, extent, counter, false); rc != 0) {
    return rc;
  }
  if (counter.size() == 0) return 0;  // the layout names no item
  if (counter.size() > kMaxStoreAllBytes) return SS_MALFORMED;
  // A slot holding 0 would get a new variable that nobody receives.
  if (packed == 0) return SS_MALFORMED;
  return write_and_assign(layout, extent, static_cast<uint16_t>(counter.size()),
                          packed);
}

}  // namespace
}  // namespace strkit::packed

extern "C" LEXORN_API int16_t SS_STOREALL(void* record, HSTR layout,
                                          HSTR packed) {
  strkit::common::ExportLock lock;
  return host::run_guarded<int16_t>(SS_MALFORMED, [&] {
    return static_cast<int16_t>(
        strkit::packed::store_all(record, layout, packed));
  });
}
