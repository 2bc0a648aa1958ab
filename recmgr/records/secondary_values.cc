// recmgr/records/secondary_values.cc - secondary values and their index
// keys. Part of the record operations layer.
#include "recmgr/records/secondary_values.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/delete.h"
#include "recmgr/engine/entry_order.h"
#include "recmgr/engine/insert.h"
#include "recmgr/files/blanks.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/encoded_record_format.h"
#include "recmgr/layout/key_descriptor.h"
#include "recmgr/records/index_key.h"
#include "recmgr/records/key_text.h"
#include "recmgr/records/read_record.h"
#include "recmgr/records/stored_record.h"

namespace recmgr::records {

namespace {

using layout::KeyDescriptor;
using layout::TaggedValue;

// The walk over a record's data: what is left from `at` on.
struct DataWalk {
  std::span<const uint8_t> data;
  std::size_t at = 0;

  std::size_t left() const { return data.size() - at; }
};

std::size_t number_width(char c) {
  switch (c) {
    case '%':
      return format::kInt16Width;
    case '&':
    case '!':
      return format::kInt32Width;
    case '#':
    case '@':
      return format::kDoubleWidth;
    default:
      return 0;
  }
}

// Stores the key field's value in descriptor `d`'s target value.
int take_value(KeyDescriptor& d, std::span<const char> value,
               ValueTarget target) {
  if (value.size() >
          static_cast<std::size_t>(std::max<int>(d.maxKeyLength, 0)) ||
      has_forbidden_byte(value)) {
    return kOrdInvalidSecondaryKey;
  }
  TaggedValue& v = target == ValueTarget::kOld ? d.oldValue : d.newValue;
  if (!layout::set_value(v, value)) return kOrdInvalidSecondaryKey;
  files::normalize_blanks(v.value());
  return 0;
}

// A string field at the walk's position: its length word and bytes, the
// value taken when `key` is the descriptor of a key field.
int take_string(DataWalk& walk, KeyDescriptor* key, ValueTarget target) {
  if (walk.left() < format::kStringLengthWidth) return kFieldPastRecordEnd;
  const uint16_t length = format::load_u16(walk.data, walk.at);
  walk.at += format::kStringLengthWidth;
  if (length > walk.left()) return kFieldPastRecordEnd;
  const auto bytes = walk.data.subspan(walk.at, length);
  walk.at += length;
  if (key == nullptr) return 0;
  return take_value(
      *key,
      std::span<const char>(reinterpret_cast<const char*>(bytes.data()),
                            bytes.size()),
      target);
}

// Walks the layout over the data: blanks, commas and digits of the layout
// are passed over, number fields skipped in the data, and each `$` field
// marked with X gives the next secondary key's value. Stops when the data
// or the key fields run out.
int walk_values(std::span<KeyDescriptor> all, std::string_view layout_text,
                DataWalk& walk, ValueTarget target) {
  std::size_t next_key = 1;
  bool key_flag = false;
  for (std::size_t i = 0; i < layout_text.size(); ++i) {
    if (walk.left() == 0 || next_key >= all.size()) break;
    const char c = layout_text[i];
    if (c == ' ' || c == ',' || (c >= '0' && c <= '9')) continue;
    if (c == 'X') {
      key_flag = true;
    } else if (const std::size_t width = number_width(c); width != 0) {
      if (width > walk.left()) return kFieldPastRecordEnd;
      walk.at += width;
      key_flag = false;
    } else if (c == '$') {
      if (i + 1 < layout_text.size() && layout_text[i + 1] == '*') ++i;
      KeyDescriptor* key = key_flag ? &all[next_key] : nullptr;
      if (const int rc = take_string(walk, key, target); rc != 0) return rc;
      if (key_flag) ++next_key;
      key_flag = false;
    } else {
      return kOrdBadFormat;
    }
  }
  return 0;
}

}  // namespace

void clear_secondary_values(files::ControlBlock& cb) {
  for (KeyDescriptor& d : layout::descriptors_of(cb)) {
    (void)layout::set_value(d.oldValue, {});
    (void)layout::set_value(d.newValue, {});
  }
}

int take_secondary_values(files::ControlBlock& cb, uint16_t block,
                          ValueTarget target) {
  const std::string_view layout_text = layout_of(cb);
  if (layout_text.empty()) return kOrdBadFormat;
  if (block == 0) return kRecordBlockUnusable;
  const RecordData record(block);
  if (!record.usable()) return kRecordBlockUnusable;
  DataWalk walk{record.data(), 0};
  return walk_values(layout::descriptors_of(cb), layout_text, walk, target);
}

int update_secondary_entries(files::ControlBlock& cb, bool had_old,
                             bool add_new, bool& old_key_missing) {
  old_key_missing = false;
  const auto all = layout::descriptors_of(cb);
  const std::span<const char> primary(all[0].newValue.value(),
                                      layout::value_length(all[0].newValue));
  for (std::size_t i = 1; i < all.size(); ++i) {
    KeyDescriptor& d = all[i];
    const auto old_key = layout::index_key(d.oldValue);
    const auto new_key = layout::index_key(d.newValue);
    if (engine::compare_keys(old_key, new_key) == 0) continue;
    const uint8_t tag = layout::key_tag(d);
    if (had_old && old_key.size() > 1) {
      const IndexKey key = secondary_index_key(
          tag, {d.oldValue.value(), old_key.size() - 1}, primary);
      if (!key.fits()) return kOrdInvalidKey;
      const int rc = engine::delete_record(cb, key.bytes());
      if (rc == kOrdNotFound) old_key_missing = true;
      if (rc != 0 && rc != kOrdNotFound) return rc;
    }
    if (add_new && new_key.size() > 1) {
      const IndexKey key = secondary_index_key(
          tag, {d.newValue.value(), new_key.size() - 1}, primary);
      if (!key.fits()) return kOrdInvalidKey;
      const int rc = engine::insert_record(cb, key.bytes(), {}, 0);
      if (rc != 0) return rc;
    }
  }
  return 0;
}

}  // namespace recmgr::records
