// Result strings of the DS_ and US_ exports (make_result): made without a
// zero fill, so a result goes back only when its fill wrote every byte, and
// a fill that fails, stops short or throws leaves no string behind.
#include "strkit/common/host_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <span>
#include <string>

#include "include/ordxhost.h"
#include "platform/test_hooks.h"
#include "tests/support/scratch_fixture.h"

namespace strkit::common {
namespace {

class MakeResultTest : public ordx_test::ScratchTest {
 protected:
  // The text of a result, which is freed (0 reads as "<none>").
  static std::string take(HSTR result) {
    if (result == 0) return "<none>";
    std::string text(HostStrData(result), HostStrLen(result));
    HostStrFree(result);
    return text;
  }

  uint32_t strings_at_setup() const { return live_at_setup().strings; }
};

TEST_F(MakeResultTest, EveryWayOfWritingFillsTheResultInOrder) {
  const HSTR result = make_result(17, [](ResultWriter& out) {
    out.append("ab");
    out.append_fill('-', 3);
    out.append_repeated("xy", 2);
    out.append_block(4, [](std::span<char> block) {
      for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>('0' + i);
      }
    });
    out.append(std::string_view("\0\xff\0z", 4));
  });
  EXPECT_EQ(take(result), std::string("ab---xyxy0123\0\xff\0z", 17));
}

TEST_F(MakeResultTest, WritesStopAtTheEndOfTheResult) {
  const HSTR result = make_result(5, [](ResultWriter& out) {
    out.append("abcd");
    out.append_block(3, [](std::span<char> block) {
      EXPECT_EQ(block.size(), 1u) << "only the room left";
      for (char& c : block) c = 'e';
    });
    out.append("never");
    out.append_fill('!', 2);
  });
  EXPECT_EQ(take(result), "abcde");
}

// A fill that writes fewer bytes than the result's length: the bytes it did
// not write would hold no defined value, so there is no result at all.
TEST_F(MakeResultTest, AFillThatStopsShortGivesNothingAndLeavesNoString) {
  const size_t lengths[] = {1, 22, 23, 4096, 65535};
  for (const size_t length : lengths) {
    SCOPED_TRACE(length);
    const HSTR result = make_result(length, [length](ResultWriter& out) {
      out.append_fill('a', length - 1);
    });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(OrdxLiveStrings(), strings_at_setup());
  }
}

TEST_F(MakeResultTest, AFillThatThrowsLeavesNoString) {
  EXPECT_THROW(make_result(8,
                           [](ResultWriter& out) {
                             out.append("half");
                             throw std::bad_alloc();
                           }),
               std::bad_alloc);
  EXPECT_EQ(OrdxLiveStrings(), strings_at_setup());
}

TEST_F(MakeResultTest, NoLengthOrTooLongALengthMakesNoString) {
  bool filled = false;
  auto fill = [&filled](ResultWriter&) { filled = true; };
  EXPECT_EQ(make_result(0, fill), 0u);
  EXPECT_EQ(make_result(kMaxHostStringLength + 1, fill), 0u);
  EXPECT_FALSE(filled);
  EXPECT_EQ(OrdxLiveStrings(), strings_at_setup());
}

TEST_F(MakeResultTest, HostFailuresGiveNothingAndLeaveNoString) {
  for (const OrdxHookOp op : {ORDX_OP_STR_TEMP_CREATE, ORDX_OP_STR_CHARS}) {
    SCOPED_TRACE(op);
    bool filled = false;
    OrdxHookFail(op, 1, 0, 8);
    const HSTR result = make_result(3, [&filled](ResultWriter& out) {
      filled = true;
      out.append("abc");
    });
    EXPECT_EQ(OrdxHookInjected(op), 1u);
    OrdxHookReset();
    EXPECT_EQ(result, 0u);
    EXPECT_FALSE(filled);
    EXPECT_EQ(OrdxLiveStrings(), strings_at_setup());
  }
}

}  // namespace
}  // namespace strkit::common
