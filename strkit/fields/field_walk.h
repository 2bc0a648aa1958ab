// strkit/fields/field_walk.h - walking the fields of a delimited text one
// by one, from field 1, with their places in the text.
#ifndef ORDX_STRKIT_FIELDS_FIELD_WALK_H
#define ORDX_STRKIT_FIELDS_FIELD_WALK_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "strkit/fields/delimiter_search.h"

namespace strkit::fields {

// A text with d delimiter occurrences has d + 1 fields, numbered from 1;
// field k runs from just after the (k-1)-th occurrence (or the text's start)
// to the k-th occurrence (or the text's end). Fields may be empty; an empty
// text has one empty field.
// REQUIRES: the finder's sequence is not empty; text and finder outlive the
// walk.
class FieldWalk {
 public:
  FieldWalk(std::string_view text, const DelimiterFinder& finder);

  long number() const { return number_; }
  std::size_t begin() const { return begin_; }
  // Where the field ends: the start of its delimiter, or the text's end.
  std::size_t end() const {
    return delimiter_ == kNone ? text_.size() : delimiter_;
  }
  // The start of the delimiter that ends the field, kNone for the last field.
  std::size_t delimiter() const { return delimiter_; }
  std::string_view field() const {
    return text_.substr(begin_, end() - begin_);
  }

  // Moves to the next field; false (staying put) after the last one.
  bool next();

 private:
  std::string_view text_;
  const DelimiterFinder& finder_;
  long number_ = 1;
  std::size_t begin_ = 0;
  std::size_t delimiter_;
};

// A field number or count as a 16-bit result: +k and -k when k fits in
// 1..32,767, otherwise 0 (so -32,768 is never given and the sign always
// means the same).
int16_t field_result(long k);

}  // namespace strkit::fields

#endif  // ORDX_STRKIT_FIELDS_FIELD_WALK_H
