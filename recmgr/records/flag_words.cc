// recmgr/records/flag_words.cc - decoding the ODXGET flags word and the
// ODXPUT mode. Part of the record operations layer.
#include "recmgr/records/flag_words.h"

#include <bit>

#include "recmgr/codes/return_codes.h"

namespace recmgr::records {

namespace {

constexpr uint16_t kModeMask = 0x000F;
constexpr uint16_t kConditionMask = 0x0FF0;
// Both result bits set (0x3000) is refused below; 0 and 0x1000 both read as "with record", and
// only 0x2000 means keys only.
constexpr uint16_t kResultMask = 0x3000;
constexpr uint16_t kKeyOnly = 0x2000;
constexpr uint16_t kPutModeMask = 0x0007;
constexpr uint16_t kPutAnyAlias = 4;

}  // namespace

int decode_get_flags(int16_t flags, GetRequest& request) {
  const auto word = static_cast<uint16_t>(flags);
  uint16_t mode = word & kModeMask;
  // A zero mode part defaults to equal, and has_single_bit then refuses mixtures, e.g. 3 (equal
  // and next).
  if (mode == 0) mode = static_cast<uint16_t>(SearchMode::kEqual);
  if (!std::has_single_bit(mode)) return kOrdBadParameterValue;
  uint16_t condition = word & kConditionMask;
  // Example: 0x0030 sets both any and equal, two bits, so it is refused.
  if (condition == 0) condition = static_cast<uint16_t>(Condition::kAny);
  if (!std::has_single_bit(condition)) return kOrdBadParameterValue;
  const uint16_t result = word & kResultMask;
  if (result == kResultMask) return kOrdBadParameterValue;
  request.mode = static_cast<SearchMode>(mode);
  request.condition = static_cast<Condition>(condition);
  request.withRecord = result != kKeyOnly;
  // A zero condition part has already become any, so it passes with the equal search.
  if (request.mode == SearchMode::kEqual &&
      request.condition != Condition::kAny) {
    return kOrdBadParameterValue;
  }
  return 0;
}

int decode_put_mode(int16_t word, uint16_t& mode) {
  // Bits 3-15 are masked off, so 9 decodes as 1 (add) and 12 as 4 (any).
  const uint16_t bits = static_cast<uint16_t>(word) & kPutModeMask;
  switch (bits) {
    case kPutAny:
    case kPutAnyAlias:
      mode = kPutAny;
      return 0;
    case kPutAdd:
    case kPutReplace:
      mode = bits;
      return 0;
    default:
      return kOrdBadParameterValue;
  }
}

}  // namespace recmgr::records
