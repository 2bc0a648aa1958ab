// strkit/packed/fetch_item.cc - SS_FETCHITEM and SS_FETCHELEMENT: one item
// of packed bytes (a host string's, or at an address taken on trust) into
// the caller's variable.
#include <cstddef>
#include <cstring>
#include <string>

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

// Copies a numeric item to the destination address.
int deliver_number(const uint8_t* item, std::size_t width,
                   uintptr_t destination) {
  auto* to = reinterpret_cast<void*>(destination);
  if (to == nullptr) return SS_BAD_LAYOUT;
  if (const int rc = check_trusted_access(to, width); rc != 0) return rc;
  std::memmove(to, item, width);
  return 0;
}

// Assigns a string item's text to the destination variable. An empty text
// leaves a variable that already holds no text alone.
int deliver_text(const uint8_t* text, uint16_t length, uintptr_t destination) {
  HSTR slot = 0;
  if (!as_string_handle(destination, slot)) return SS_MALFORMED;
  if (length == 0) {
    if (host::host_string_holds_no_text(slot)) return 0;
    return host::host_string_assign(&slot, "", 0) ? SS_MALFORMED : 0;
  }
  // A slot holding 0 would get a new variable that nobody receives.
  if (slot == 0) return SS_MALFORMED;
  return host::host_string_assign(&slot, text, length) ? SS_MALFORMED : 0;
}

// Walks `packed` to the item and delivers it.
int fetch_from(std::span<const char> layout, PackedBytes packed, int32_t item,
               int type_char, uintptr_t destination) {
  ItemPlace place;
  const int rc = walk_to_item(layout, packed, item, type_char, place);
  if (rc == kWalkLayoutEnded || rc == kWalkBytesEnded) return 0;
  if (rc != kItemFound) return rc;
  const uint8_t* at = packed.data + place.offset;
  if (is_numeric(place.element.type)) {
    return deliver_number(
        at, static_cast<std::size_t>(numeric_width(place.element.type)),
        destination);
  }
  return deliver_text(at + kLengthWordBytes, place.length, destination);
}

// The layout and the first byte of the item type text.
int read_layout_and_type(HSTR layout_handle, HSTR type_text,
                         std::string& layout, int& type_char) {
  if (const int rc = read_string_arg(layout_handle, layout); rc != 0) {
    return rc;
  }
  return read_type_char(type_text, type_char);
}

int fetch_item(HSTR packed, HSTR layout_handle, int32_t item, HSTR type_text,
               uintptr_t destination) {
  std::string layout;
  int type_char = kNoTypeChar;
  if (const int rc =
          read_layout_and_type(layout_handle, type_text, layout, type_char);
      rc != 0) {
    return rc;
  }
  const uint16_t length = host::host_string_length(packed);
  const char* chars = host::host_string_chars(packed);
  if (chars == nullptr) return SS_MALFORMED;
  const PackedBytes bytes{reinterpret_cast<const uint8_t*>(chars), length,
                          false};
  return fetch_from(layout, bytes, item, type_char, destination);
}

int fetch_element(const void* data, HSTR layout_handle, int32_t item,
                  HSTR type_text, uintptr_t destination) {
  std::string layout;
  int type_char = kNoTypeChar;
  if (const int rc =
          read_layout_and_type(layout_handle, type_text, layout, type_char);
      rc != 0) {
    return rc;
  }
  Element element;
  if (item < 1 ||
      !find_item_element(layout, static_cast<uint64_t>(item), element)) {
    return 0;
  }
  if (data == nullptr) return SS_MALFORMED;
  PackedBytes bytes{static_cast<const uint8_t*>(data), 0, true};
  const int rc = bytes_to_block_end(data, bytes.size);
  if (rc == 0) {
    bytes.trusted = false;  // inside a known block: its end bounds the walk
  } else if (rc != kNotInBlock) {
    return rc;
  }
  return fetch_from(layout, bytes, item, type_char, destination);
}

}  // namespace
}  // namespace strkit::packed

extern "C" LEXORN_API int16_t SS_FETCHITEM(HSTR packed, HSTR layout,
                                           const int16_t* item_number,
                                           HSTR type_text,
                                           uintptr_t destination) {
  strkit::common::ExportLock lock;
  if (item_number == nullptr) return SS_BAD_LAYOUT;
  const int16_t item = *item_number;
  return host::run_guarded<int16_t>(SS_MALFORMED, [&] {
    return static_cast<int16_t>(strkit::packed::fetch_item(
        packed, layout, item, type_text, destination));
  });
}

extern "C" LEXORN_API int16_t SS_FETCHELEMENT(const void* packed_data,
                                              HSTR layout,
                                              const int16_t* item_number,
                                              HSTR type_text,
                                              uintptr_t destination) {
  strkit::common::ExportLock lock;
  if (item_number == nullptr) return SS_BAD_LAYOUT;
  const int16_t item = *item_number;
  return host::run_guarded<int16_t>(SS_MALFORMED, [&] {
    return static_cast<int16_t>(strkit::packed::fetch_element(
        packed_data, layout, item, type_text, destination));
  });
}
