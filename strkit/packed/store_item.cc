// strkit/packed/store_item.cc - SS_STOREITEM: one item into a packed item
// string, in place when its size stays, rebuilt and assigned once when not.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "host/export_guard.h"
#include "host/host_string.h"
#include "include/lexorn.h"
#include "strkit/common/export_lock.h"
#include "strkit/packed/item_format.h"
#include "strkit/packed/item_walk.h"
#include "strkit/packed/layout_measure.h"
#include "strkit/packed/memory_bounds.h"
#include "strkit/packed/string_args.h"

namespace strkit::packed {
namespace {

// The arguments of one store, copied at entry.
struct StoreRequest {
  HSTR packed = 0;
  std::string layout;
  int32_t item = 0;
  int typeChar = kNoTypeChar;
  uintptr_t value = 0;
  std::string text;  // a string item's new text
};

std::span<const char> layout_of(const StoreRequest& request) {
  return std::span<const char>(request.layout);
}

// Writes into `out` the packed bytes `old` with the string item whose length
// word is at `offset` (old length `old_length`) holding `text` instead.
// REQUIRES: out.size() == old.size() - old_length + text.size().
void compose(std::span<const uint8_t> old, std::size_t offset,
             uint16_t old_length, std::span<const char> text,
             std::span<uint8_t> out) {
  const std::size_t tail = offset + kLengthWordBytes + old_length;
  std::memcpy(out.data(), old.data(), offset);
  store_u16(out.subspan(offset).first<2>(), 0,
            static_cast<uint16_t>(text.size()));
  if (!text.empty()) {
    std::memcpy(out.data() + offset + kLengthWordBytes, text.data(),
                text.size());
  }
  std::memcpy(out.data() + offset + kLengthWordBytes + text.size(),
              old.data() + tail, old.size() - tail);
}

// A longer text: the new content is built in a global block and assigned.
int store_longer(const StoreRequest& request, std::span<const uint8_t> old,
                 const ItemPlace& place, std::size_t total) {
  const uint16_t block = GlobalAlloc(GHND, static_cast<uint32_t>(total));
  if (block == 0) return SS_MALFORMED;
  auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
  int rc = SS_MALFORMED;
  if (bytes != nullptr) {
    compose(old, place.offset, place.length, request.text,
            std::span<uint8_t>(bytes, total));
    HSTR slot = request.packed;
    rc = host::host_string_assign(&slot, bytes, static_cast<uint16_t>(total))
             ? SS_MALFORMED
             : 0;
    (void)GlobalUnlock(block);
  }
  (void)GlobalFree(block);
  return rc;
}

// A shorter text: the new content is made as a host string and assigned.
int store_shorter(const StoreRequest& request, std::span<const uint8_t> old,
                  const ItemPlace& place, std::size_t total) {
  std::vector<uint8_t> content(total);
  compose(old, place.offset, place.length, request.text, content);
  const HSTR made =
      host::host_string_create(content.data(), static_cast<uint16_t>(total));
  if (made == 0) return SS_MALFORMED;
  HSTR slot = request.packed;
  const int rc =
      host::host_string_assign_string(&slot, made) ? SS_MALFORMED : 0;
  host::host_string_release(made);
  return rc;
}

// Stores request.text into the string item at `place` of `bytes` (the
// packed variable's own bytes).
int store_text(const StoreRequest& request, std::span<uint8_t> bytes,
               const ItemPlace& place) {
  const std::size_t total = bytes.size() - place.length + request.text.size();
  if (request.text.size() == place.length) {
    if (!request.text.empty()) {
      std::memcpy(bytes.data() + place.offset + kLengthWordBytes,
                  request.text.data(), request.text.size());
    }
    return 0;
  }
  if (total > kMaxPackedBytes) return SS_MALFORMED;
  return request.text.size() > place.length
             ? store_longer(request, bytes, place, total)
             : store_shorter(request, bytes, place, total);
}

// Copies a numeric item's bytes from the value's address into `at`.
int store_number(const StoreRequest& request, uint8_t* at, std::size_t width) {
  const auto* value = reinterpret_cast<const void*>(request.value);
  if (value == nullptr) return SS_BAD_LAYOUT;
  if (const int rc = check_trusted_access(value, width); rc != 0) return rc;
  std::memmove(at, value, width);
  return 0;
}

// Reads the new text when item `item` is a string item of the layout.
int read_value_text(StoreRequest& request, const Element& element) {
  if (is_numeric(element.type)) return 0;
  HSTR value = 0;
  if (!as_string_handle(request.value, value)) return SS_MALFORMED;
  return read_string_arg(value, request.text);
}

}  // namespace

namespace {

// Stores into a packed item string that has bytes.
int store_into_packed(StoreRequest& request) {
  Element element;
  const bool in_layout =
      request.item >= 1 &&
      find_item_element(layout_of(request), static_cast<uint64_t>(request.item),
                        element);
  if (in_layout) {
    if (const int rc = read_value_text(request, element); rc != 0) return rc;
  }
  const uint16_t length = host::host_string_length(request.packed);
  char* chars = host::host_string_chars(request.packed);
  if (chars == nullptr) return SS_MALFORMED;
  const std::span<uint8_t> bytes(reinterpret_cast<uint8_t*>(chars), length);
  ItemPlace place;
  const int rc = walk_to_item(layout_of(request), {bytes.data(), length},
                              request.item, request.typeChar, place);
  if (rc == kWalkLayoutEnded) return 0;
  if (rc == kWalkBytesEnded) return in_layout ? SS_MALFORMED : 0;
  if (rc != kItemFound) return rc;
  if (is_numeric(place.element.type)) {
    return store_number(
        request, bytes.data() + place.offset,
        static_cast<std::size_t>(numeric_width(place.element.type)));
  }
  return store_text(request, bytes, place);
}

// Writes the store into `form`, whose first `form_size` bytes are the
// layout's empty packed form and whose rest is room for the new text.
int fill_empty_form(const StoreRequest& request, std::span<uint8_t> form,
                    std::size_t form_size) {
  ItemPlace place;
  const int rc = walk_to_item(layout_of(request), {form.data(), form_size},
                              request.item, request.typeChar, place);
  if (rc != kItemFound) return rc < 0 ? rc : SS_MALFORMED;
  if (is_numeric(place.element.type)) {
    return store_number(
        request, form.data() + place.offset,
        static_cast<std::size_t>(numeric_width(place.element.type)));
  }
  const std::size_t text_at = place.offset + kLengthWordBytes;
  const std::size_t n = request.text.size();
  std::memmove(form.data() + text_at + n, form.data() + text_at,
               form_size - text_at);
  store_u16(form.subspan(place.offset).first<2>(), 0, static_cast<uint16_t>(n));
  if (n != 0) std::memcpy(form.data() + text_at, request.text.data(), n);
  return 0;
}

// Checks the item against the layout before anything is made.
int check_empty_store(StoreRequest& request, const LayoutMeasure& measure,
                      bool& in_layout) {
  in_layout = false;
  if (measure.stopped || measure.emptyFormBytes == 0) return SS_BAD_LAYOUT;
  Element element;
  if (request.item < 1 ||
      !find_item_element(layout_of(request),
                         static_cast<uint64_t>(request.item), element)) {
    return 0;
  }
  if (is_numeric(element.type)) {
    if (request.typeChar !=
        static_cast<unsigned char>(type_char(element.type))) {
      return SS_TYPE_MISMATCH;
    }
    if (request.value == 0) return SS_BAD_LAYOUT;
  } else if (const int rc = read_value_text(request, element); rc != 0) {
    return rc;
  }
  in_layout = true;
  return 0;
}

// Stores into an empty packed item string: its empty packed form with the
// item stored, assigned at once.
int store_into_empty(StoreRequest& request) {
  const LayoutMeasure measure = measure_layout(layout_of(request));
  bool in_layout = false;
  if (const int rc = check_empty_store(request, measure, in_layout);
      rc != 0 || !in_layout) {
    return rc;
  }
  // A slot holding 0 would get a new variable that nobody receives.
  if (request.packed == 0) return SS_MALFORMED;
  const uint64_t total = measure.emptyFormBytes + request.text.size();
  if (total > kMaxPackedBytes) return SS_MALFORMED;
  const uint16_t block = GlobalAlloc(GHND, static_cast<uint32_t>(total));
  if (block == 0) return SS_MALFORMED;
  auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
  int rc = SS_MALFORMED;
  if (bytes != nullptr) {
    rc = fill_empty_form(request, std::span<uint8_t>(bytes, total),
                         measure.emptyFormBytes);
    HSTR slot = request.packed;
    if (rc == 0 &&
        host::host_string_assign(&slot, bytes, static_cast<uint16_t>(total))) {
      rc = SS_MALFORMED;
    }
    (void)GlobalUnlock(block);
  }
  (void)GlobalFree(block);
  return rc;
}

int store_item(HSTR packed, HSTR layout, int16_t item, HSTR type_text,
               uintptr_t value) {
  StoreRequest request;
  request.packed = packed;
  request.item = item;
  request.value = value;
  if (const int rc = read_string_arg(layout, request.layout); rc != 0) {
    return rc;
  }
  if (const int rc = read_type_char(type_text, request.typeChar); rc != 0) {
    return rc;
  }
  return host::host_string_length(packed) == 0 ? store_into_empty(request)
                                               : store_into_packed(request);
}

}  // namespace
}  // namespace strkit::packed

extern "C" LEXORN_API int16_t SS_STOREITEM(HSTR packed, HSTR layout,
                                           const int16_t* item_number,
                                           HSTR type_text, uintptr_t value) {
  strkit::common::ExportLock lock;
  if (item_number == nullptr) return SS_BAD_LAYOUT;
  const int16_t item = *item_number;
  return host::run_guarded<int16_t>(SS_MALFORMED, [&] {
    return static_cast<int16_t>(
        strkit::packed::store_item(packed, layout, item, type_text, value));
  });
}
