// tests/strkit/text/string_fixture.h - a fixture for the DS_ and US_ tests:
// host strings made from literals, results read and freed, on the scratch
// fixture (disarmed hooks, a check that no string variable, block or file
// outlives a test).
#ifndef ORDX_TESTS_STRKIT_TEXT_STRING_FIXTURE_H
#define ORDX_TESTS_STRKIT_TEXT_STRING_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "include/lexorn.h"
#include "include/ordxhost.h"
#include "platform/test_hooks.h"
#include "tests/support/scratch_fixture.h"

class StringFixture : public ordx_test::ScratchTest {
 public:
  // The text of a result string, which is freed (0 reads as empty).
  static std::string Take(HSTR result) {
    std::string text;
    if (const char* bytes = HostStrData(result); bytes != nullptr) {
      text.assign(bytes, HostStrLen(result));
    }
    HostStrFree(result);
    return text;
  }

 protected:
  // Frees the strings made with Str; the leak check that follows finds
  // every result taken (and freed) and nothing else left alive.
  void release() override {
    for (HSTR s : made_) HostStrFree(s);
    made_.clear();
  }

  // A host string holding `text`, freed at the end of the test.
  HSTR Str(std::string_view text) {
    const HSTR s = HostStrNew(text.data(), static_cast<uint16_t>(text.size()));
    EXPECT_NE(s, 0u) << "cannot make a host string";
    EXPECT_EQ(text.size(), HostStrLen(s));
    made_.push_back(s);
    return s;
  }

 private:
  std::vector<HSTR> made_;
};

// Fails, call by call, every host string service of the kinds that can fail
// inside `call` (the characters of an argument or of the result, the making
// of the result): each time the call gives the empty string and leaves no
// string behind. Once no failure is left to inject, it gives `expected`.
inline void SweepStringFailures(const std::function<HSTR()>& call,
                                const std::string& expected) {
  for (OrdxHookOp op : {ORDX_OP_STR_CHARS, ORDX_OP_STR_TEMP_CREATE}) {
    for (uint32_t nth = 1;; ++nth) {
      SCOPED_TRACE(testing::Message() << "op " << op << " call " << nth);
      const uint32_t live = OrdxLiveStrings();
      OrdxHookFail(op, nth, 0, 8);
      const HSTR result = call();
      const bool injected = OrdxHookInjected(op) > 0;
      OrdxHookReset();
      if (!injected) {
        EXPECT_EQ(expected, StringFixture::Take(result));
        break;
      }
      EXPECT_EQ(0u, result);
      EXPECT_EQ(live, OrdxLiveStrings());
      ASSERT_LT(nth, 10u);
    }
  }
}

// As SweepStringFailures for a numeric answer: every failure of an
// argument's characters gives `nothing`, and then the call gives `expected`.
template <class R>
void SweepNumberFailures(const std::function<R()>& call, R expected,
                         R nothing) {
  for (uint32_t nth = 1;; ++nth) {
    SCOPED_TRACE(testing::Message() << "chars call " << nth);
    OrdxHookFail(ORDX_OP_STR_CHARS, nth, 0, 8);
    const R result = call();
    const bool injected = OrdxHookInjected(ORDX_OP_STR_CHARS) > 0;
    OrdxHookReset();
    if (!injected) {
      EXPECT_EQ(expected, result);
      break;
    }
    EXPECT_EQ(nothing, result);
    ASSERT_LT(nth, 10u);
  }
}

#endif  // ORDX_TESTS_STRKIT_TEXT_STRING_FIXTURE_H
