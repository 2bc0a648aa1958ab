// Tests of the ODXGET flags word and the ODXPUT mode: every part's accepted
// values, the defaults of 0, the ignored bits and the refusals.
#include "recmgr/records/flag_words.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "include/ordxmgr.h"

namespace recmgr::records {
namespace {

// One accepted flags word and the parts decode_get_flags must give for it.
struct AcceptedFlags {
  int flags;
  SearchMode mode;
  Condition condition;
  bool withRecord;
  const char* note;
};

// A word of 0 decodes to the defaults: equal search, any condition, with record; ORD_KEY_ONLY
// turns the record off, while ORD_WITH_RECORD gives the same true as the default.
TEST(FlagWords, GetFlagsDecodeEachPartWhenAccepted) {
  const AcceptedFlags cases[] = {
      {0, SearchMode::kEqual, Condition::kAny, true, "0: equal, any, record"},
      {ORD_GET_EQUAL, SearchMode::kEqual, Condition::kAny, true, "equal"},
      {ORD_GET_NEXT | ORD_IF_PREFIX, SearchMode::kNext, Condition::kPrefix,
       true, "next with prefix"},
      {ORD_GET_PREVIOUS | ORD_IF_LESS | ORD_KEY_ONLY, SearchMode::kPrevious,
       Condition::kLess, false, "previous, less, keys only"},
      {ORD_GET_CURRENT | ORD_IF_GREATER_EQUAL | ORD_WITH_RECORD,
       SearchMode::kCurrent, Condition::kGreaterEqual, true, "current"},
      {ORD_GET_NEXT | ORD_IF_ANY, SearchMode::kNext, Condition::kAny, true,
       "explicit any"},
      {ORD_GET_NEXT | ORD_IF_NOT_EQUAL, SearchMode::kNext, Condition::kNotEqual,
       true, "not equal"},
      {ORD_GET_NEXT | ORD_IF_GREATER, SearchMode::kNext, Condition::kGreater,
       true, "greater"},
      {ORD_GET_NEXT | ORD_IF_LESS_EQUAL, SearchMode::kNext,
       Condition::kLessEqual, true, "less equal"},
      {ORD_GET_NEXT | ORD_IF_EQUAL, SearchMode::kNext, Condition::kEqual, true,
       "equal condition"},
      {ORD_GET_EQUAL | ORD_IF_ANY, SearchMode::kEqual, Condition::kAny, true,
       "equal search with any is no condition"},
      {0xC000 | ORD_GET_NEXT, SearchMode::kNext, Condition::kAny, true,
       "bits 14 and 15 ignored"},
  };
  for (const AcceptedFlags& c : cases) {
    SCOPED_TRACE(c.note);
    // A fresh request for each case, so no case's result can come from an earlier one.
    GetRequest r;
    ASSERT_EQ(decode_get_flags(static_cast<int16_t>(c.flags), r), 0);
    EXPECT_EQ(r.mode, c.mode);
    EXPECT_EQ(r.condition, c.condition);
    EXPECT_EQ(r.withRecord, c.withRecord);
  }
}

// Each word breaks one part: two or unknown modes, two conditions, both result bits, or a
// condition with an equal search; mode 0 counts as equal, so ORD_IF_PREFIX alone is refused too.
TEST(FlagWords, GetFlagsRefusedWithSevenWhenAPartIsInvalid) {
  const struct {
    int flags;
    const char* note;
  } cases[] = {
      {ORD_GET_EQUAL | ORD_IF_EQUAL, "equal search with a condition"},
      {ORD_IF_PREFIX, "mode 0 counts as equal: no condition"},
      {0x3000, "both result bits"},
      {ORD_GET_NEXT | 0x3000, "both result bits with a mode"},
      {3, "two modes"},
      {ORD_GET_NEXT | ORD_GET_CURRENT, "next and current"},
      {5, "mode 5"},
      {15, "all mode bits"},
      {ORD_GET_NEXT | ORD_IF_ANY | ORD_IF_EQUAL, "two conditions"},
      {ORD_GET_NEXT | ORD_IF_LESS | ORD_IF_GREATER, "less and greater"},
      {ORD_GET_NEXT | 0x0FF0, "every condition bit"},
      {-1, "every bit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    GetRequest r;
    // Only the code is checked; r's contents after a refusal are not tested.
    EXPECT_EQ(decode_get_flags(static_cast<int16_t>(c.flags), r),
              ORD_BAD_PARAMETER_VALUE);
  }
}

// Within bits 0 to 2 only 0, 1, 2 and 4 are accepted, 4 giving the same mode as 0; higher bits are
// ignored. For example 9 is 8 | 1, an add; -8 as an int16_t has its low three bits clear, so it is
// any; 11 is 8 | 3 and is refused.
TEST(FlagWords, PutModeLooksAtBitsZeroToTwoOnly) {
  const struct {
    int word;
    int code;
    uint16_t mode;
  } cases[] = {
      {0, 0, kPutAny},
      {1, 0, kPutAdd},
      {2, 0, kPutReplace},
      {4, 0, kPutAny},
      {8, 0, kPutAny},
      {9, 0, kPutAdd},
      {0x7FF8, 0, kPutAny},
      {-8, 0, kPutAny},
      {3, 7, 0},
      {5, 7, 0},
      {6, 7, 0},
      {7, 7, 0},
      {11, 7, 0},
      {-1, 7, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    // Preset to a value no mode has, so an accepted word is seen to have written it; on a refusal
    // it is not checked.
    uint16_t mode = 99;
    EXPECT_EQ(decode_put_mode(static_cast<int16_t>(c.word), mode), c.code);
    if (c.code == 0) {
      EXPECT_EQ(mode, c.mode);
    }
  }
}

}  // namespace
}  // namespace recmgr::records
