// fuzz/record_support.h - record variables for a layout, as the record
// encoder walks it: the block's size and where its `$` handles lie.
#ifndef ORDX_FUZZ_RECORD_SUPPORT_H
#define ORDX_FUZZ_RECORD_SUPPORT_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "recmgr/layout/record_fields.h"

namespace ordx_fuzz {

struct RecordShape {
  uint32_t size = 0;                    // bytes of the record variable
  std::vector<uint32_t> string_fields;  // offsets of the `$` handles
  std::vector<recmgr::layout::FieldToken> fields;
  bool usable = true;  // false: a bad character or a field too wide
};

inline RecordShape shape_of(std::string_view layout) {
  RecordShape shape;
  std::size_t pos = 0;
  for (;;) {
    const recmgr::layout::FieldToken t =
        recmgr::layout::next_field(layout, pos);
    if (t.kind == recmgr::layout::FieldKind::kEnd) break;
    if (t.kind == recmgr::layout::FieldKind::kBad || t.width > 65536 ||
        shape.size > 1u << 20) {
      shape.usable = false;
      break;
    }
    if (t.kind == recmgr::layout::FieldKind::kVarString) {
      shape.string_fields.push_back(shape.size);
    }
    shape.fields.push_back(t);
    shape.size += t.width;
  }
  return shape;
}

}  // namespace ordx_fuzz

#endif  // ORDX_FUZZ_RECORD_SUPPORT_H
