// recmgr/records/flag_words.h - the flags word of ODXGET and the put mode of
// ODXPUT, decoded into what the record operations do. Part of the record
// operations layer.
//
// ODXGET flags (bits 14 and 15 ignored):
//   bits 0-3   search mode  0 (as 1), 1 equal, 2 next, 4 previous, 8 current
//   bits 4-11  condition    0 (as 16), 16 any, 32 equal, 64 prefix,
//                           128 not equal, 256 less, 512 greater,
//                           1024 less or equal, 2048 greater or equal
//   bits 12-13 result part  0 (as 4096), 4096 with record, 8192 keys only
// Any other value of a part is refused, and so is a condition other than
// "any" with the equal search.
//
// ODXPUT mode (bits 3-15 ignored): 0 or 4 any, 1 add, 2 replace; 3, 5, 6, 7
// refused.
#ifndef ORDX_RECMGR_RECORDS_FLAG_WORDS_H
#define ORDX_RECMGR_RECORDS_FLAG_WORDS_H

#include <cstdint>

namespace recmgr::records {

enum class SearchMode : uint16_t {
  kEqual = 1,
  kNext = 2,
  kPrevious = 4,
  kCurrent = 8,
};

enum class Condition : uint16_t {
  kAny = 16,
  kEqual = 32,
  kPrefix = 64,
  kNotEqual = 128,
  kLess = 256,
  kGreater = 512,
  kLessEqual = 1024,
  kGreaterEqual = 2048,
};

// What one ODXGET call asks for.
struct GetRequest {
  SearchMode mode = SearchMode::kEqual;
  Condition condition = Condition::kAny;
  bool withRecord = true;  // false: keys only, the record is not touched
};

// Decodes the ODXGET flags word. Returns 0, or 7 (ORD_BAD_PARAMETER_VALUE)
// for a refused part or a condition with the equal search (`request` is
// then unspecified).
[[nodiscard]] int decode_get_flags(int16_t flags, GetRequest& request);

// The put modes as the engine's insert_record takes them.
inline constexpr uint16_t kPutAny = 0;
inline constexpr uint16_t kPutAdd = 1;
inline constexpr uint16_t kPutReplace = 2;

// Decodes the ODXPUT mode into kPutAny, kPutAdd or kPutReplace. Returns 0,
// or 7 for the refused modes.
[[nodiscard]] int decode_put_mode(int16_t word, uint16_t& mode);

}  // namespace recmgr::records

#endif  // ORDX_RECMGR_RECORDS_FLAG_WORDS_H
