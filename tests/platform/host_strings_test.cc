// Tests of the host string table: handle shape, arrays, handle reuse, the
// host program's calls and the seven services with their failure results.
#include "platform/host_strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "include/ordxhost.h"
#include "platform/dos.h"
#include "platform/test_hooks.h"
#include "tests/support/scratch_fixture.h"

namespace {

// ScratchTest supplies live_at_setup(), the live-string count taken before each test, which the
// leak checks compare against.
class HostStrings : public ordx_test::ScratchTest {
 protected:
  // The length is cast to uint16_t, so every text passed here stays at or under 65,535 bytes.
  static HSTR make(const std::string& text) {
    return HostStrNew(text.data(), static_cast<uint16_t>(text.size()));
  }

  // The text of a variable, or "<none>" for a handle that is not live.
  static std::string text_of(HSTR s) {
    // A null data pointer marks a handle that is not live. The text is built from the stored
    // length, so embedded NULs are kept.
    const char* p = HostStrData(s);
    if (p == nullptr) return "<none>";
    return std::string(p, HostStrLen(s));
  }
};

// Every live handle the tests accept is nonzero, even, and has a nonzero high word. Odd handles
// and handles with a zero high word are tested below as never live.
bool well_formed(HSTR s) { return s != 0 && s % 2 == 0 && (s >> 16) != 0; }

TEST_F(HostStrings, NewKeepsEveryByteValue) {
  std::string all;
  // The 256 bytes include NUL, which must not end the stored text.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const HSTR s = make(all);
  ASSERT_TRUE(well_formed(s));
  EXPECT_EQ(HostStrLen(s), 256);
  EXPECT_EQ(text_of(s), all);
  HostStrFree(s);
  EXPECT_EQ(HostStrData(s), nullptr);
}

TEST_F(HostStrings, EmptyTextHasItsOwnHandle) {
  // A null pointer and "" with length 0 each give a distinct live handle whose data pointer is not
  // null.
  const HSTR a = HostStrNew(nullptr, 0);
  const HSTR b = HostStrNew("", 0);
  ASSERT_TRUE(well_formed(a));
  ASSERT_TRUE(well_formed(b));
  EXPECT_NE(a, b);
  EXPECT_EQ(HostStrLen(a), 0);
  EXPECT_NE(HostStrData(a), nullptr) << "a live empty variable has bytes";
  EXPECT_NE(HostSvcChars(a), nullptr);
  HostStrFree(a);
  HostStrFree(b);
}

TEST_F(HostStrings, LongestTextIs65535Bytes) {
  // 65,535 is the largest uint16_t length. A NUL is placed just before the end to show that NUL
  // does not end the text.
  std::string big(65535, 'x');
  big[65534] = '\0';
  const HSTR s = make(big);
  ASSERT_NE(s, 0);
  EXPECT_EQ(HostStrLen(s), 65535);
  EXPECT_EQ(HostSvcLength(s), 65535);
  EXPECT_EQ(text_of(s), big);
  HostStrFree(s);
}

TEST_F(HostStrings, HostCallsRefuseBadArguments) {
  // HostStrNew refuses a null pointer with a nonzero length by returning 0. HostStrSet returns -1
  // for a null pointer with length 2, leaving the text as it was, while a null pointer with length
  // 0 empties the text.
  EXPECT_EQ(HostStrNew(nullptr, 3), 0u) << "no bytes for a length";
  const HSTR s = make("abc");
  EXPECT_EQ(HostStrSet(s, nullptr, 2), -1);
  EXPECT_EQ(text_of(s), "abc");
  EXPECT_EQ(HostStrSet(s, "xy", 2), 0);
  EXPECT_EQ(text_of(s), "xy");
  EXPECT_EQ(HostStrSet(s, nullptr, 0), 0);
  EXPECT_EQ(text_of(s), "");
  HostStrFree(s);
  // Freed handles and 0 are refused by HostStrSet, and ignored by HostStrFree.
  EXPECT_EQ(HostStrSet(s, "xy", 2), -1) << "freed";
  EXPECT_EQ(HostStrSet(0, "xy", 2), -1);
  HostStrFree(s);  // unknown handles are ignored
  HostStrFree(0);
}

TEST_F(HostStrings, ArrayItemsAreHandlesTwoApart) {
  // An array of three gives items h, h+2 and h+4 under one high word, each live and empty.
  // Changing or freeing one leaves the others as they were.
  const HSTR h = HostStrNewArray(3);
  ASSERT_TRUE(well_formed(h));
  for (HSTR item : {h, h + 2, h + 4}) {
    EXPECT_EQ(item >> 16, h >> 16) << "one high word";
    EXPECT_EQ(HostStrLen(item), 0);
    EXPECT_NE(HostStrData(item), nullptr);
  }
  EXPECT_EQ(HostStrData(h + 1), nullptr) << "odd handles are never live";
  EXPECT_EQ(HostStrSet(h + 2, "mid", 3), 0);
  EXPECT_EQ(text_of(h), "");
  EXPECT_EQ(text_of(h + 2), "mid");
  EXPECT_EQ(text_of(h + 4), "");
  HostStrFree(h + 2);
  EXPECT_EQ(text_of(h + 2), "<none>") << "each item is freed on its own";
  EXPECT_EQ(text_of(h + 4), "");
  HostStrFree(h);
  HostStrFree(h + 4);
}

TEST_F(HostStrings, ArrayNeverWrapsTheLowWord) {
  // The one-item array moves the next free position off the start of a high word. 0x8000 items at
  // a step of 2 span 0x10000 low-word values, so the big array must start at low word 0 and end at
  // h+0xFFFE.
  const HSTR small = HostStrNewArray(1);  // moves the search off a word start
  const HSTR h = HostStrNewArray(0x8000);
  ASSERT_TRUE(well_formed(h));
  EXPECT_EQ(h & 0xFFFF, 0u) << "32,768 items need a whole high word";
  EXPECT_EQ(text_of(h + 0xFFFE), "");
  for (uint32_t i = 0; i < 0x8000; ++i) HostStrFree(h + 2 * i);
  HostStrFree(small);
  // 0x8001 items would need 0x10002 low-word values, more than one high word holds, so 0 is
  // returned. A count of 0 also returns 0.
  EXPECT_EQ(HostStrNewArray(0x8001), 0u) << "would wrap the low word";
  EXPECT_EQ(HostStrNewArray(0), 0u);
}

TEST_F(HostStrings, HandleAdvancedFromZeroIsNeverLive) {
  // Each of these has a zero high word, so every call treats it as unknown. Assign returns -1 and
  // leaves the slot unchanged.
  for (HSTR s : {HSTR{2}, HSTR{4}, HSTR{0xFFFE}, HSTR{1}}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(HostStrData(s), nullptr);
    EXPECT_EQ(HostStrLen(s), 0);
    EXPECT_EQ(HostSvcLength(s), 0);
    EXPECT_EQ(HostSvcChars(s), nullptr);
    HSTR slot = s;
    EXPECT_EQ(HostSvcAssign(&slot, "a", 1), -1);
    EXPECT_EQ(slot, s);
  }
}

TEST_F(HostStrings, ReleasedHandleIsNotHandedOutAgainSoon) {
  std::set<HSTR> seen;
  // Creations alternate between HostSvcCreate and HostStrNew, and every third one is released
  // rather than freed, so both ways of freeing are used on both kinds of handle. The set requires
  // that no handle comes back within the 5,000.
  for (int i = 0; i < 5000; ++i) {
    const HSTR s = (i % 2 == 0) ? HostSvcCreate("t", 1) : HostStrNew("h", 1);
    ASSERT_TRUE(well_formed(s));
    ASSERT_TRUE(seen.insert(s).second) << "handle " << s << " came back";
    if (i % 3 == 0) {
      HostSvcRelease(s);
    } else {
      HostStrFree(s);
    }
  }
}

// HostSvcLength gives 0 for handle 0 and for a freed handle; only the freed one is checked for
// DOS_ERROR_INVALID_HANDLE. HostSvcChars gives null for both.
TEST_F(HostStrings, LengthAndCharsOfLiveAndUnknownHandles) {
  const HSTR s = make("hello");
  const HSTR gone = make("x");
  HostStrFree(gone);
  EXPECT_EQ(HostSvcLength(s), 5);
  EXPECT_EQ(HostSvcLength(0), 0);
  DosSetExtendedError(0);
  EXPECT_EQ(HostSvcLength(gone), 0);
  EXPECT_EQ(DosExtendedError(), DOS_ERROR_INVALID_HANDLE);
  EXPECT_EQ(HostSvcChars(0), nullptr);
  EXPECT_EQ(HostSvcChars(gone), nullptr);
  // The pointer is writable and reaches the stored bytes, so writing 'j' changes "hello" to
  // "jello".
  char* p = HostSvcChars(s);
  ASSERT_NE(p, nullptr);
  p[0] = 'j';  // the libraries write through the pointer too
  EXPECT_EQ(text_of(s), "jello");
  HostStrFree(s);
}

TEST_F(HostStrings, AssignReplacesTextOfTheVariableInTheSlot) {
  // Assign keeps the handle in the slot and replaces only its text. A null source with length 4
  // gives four NUL bytes, and "" with 0 empties the text.
  HSTR slot = make("old text");
  const HSTR before = slot;
  EXPECT_EQ(HostSvcAssign(&slot, "new", 3), 0);
  EXPECT_EQ(slot, before) << "the same variable";
  EXPECT_EQ(text_of(slot), "new");
  EXPECT_EQ(HostSvcAssign(&slot, nullptr, 4), 0);
  EXPECT_EQ(text_of(slot), std::string(4, '\0')) << "room to fill";
  EXPECT_EQ(HostSvcAssign(&slot, "", 0), 0);
  EXPECT_EQ(HostStrLen(slot), 0);
  EXPECT_EQ(slot, before);
  HostStrFree(slot);
}

TEST_F(HostStrings, AssignToEmptySlotMakesANewVariable) {
  // A slot holding 0 gets a new well-formed variable, even for empty text.
  HSTR slot = 0;
  EXPECT_EQ(HostSvcAssign(&slot, "abc", 3), 0);
  ASSERT_TRUE(well_formed(slot));
  EXPECT_EQ(text_of(slot), "abc");
  HostStrFree(slot);
  slot = 0;
  EXPECT_EQ(HostSvcAssign(&slot, nullptr, 0), 0);
  ASSERT_TRUE(well_formed(slot)) << "empty text still gets a variable";
  HostStrFree(slot);
}

TEST_F(HostStrings, AssignFromInsideTheDestinationIsSafe) {
  // The source lies inside the destination's own bytes. For example, offset 2, length 3 of
  // "abcdefgh" must give "cde"; the whole text and the last byte are covered too.
  struct Case {
    size_t from, length;
    const char* expected;
  } const cases[] = {
      {2, 3, "cde"},
      {0, 8, "abcdefgh"},
      {7, 1, "h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    HSTR slot = make("abcdefgh");
    const char* inside = HostSvcChars(slot);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(
        HostSvcAssign(&slot, inside + c.from, static_cast<uint16_t>(c.length)),
        0);
    EXPECT_EQ(text_of(slot), c.expected);
    HostStrFree(slot);
  }
}

TEST_F(HostStrings, AssignRefusesUnknownHandleAndNullSlot) {
  // A freed handle in the slot makes Assign return -1 and leaves the slot unchanged; a null slot
  // also gives -1.
  HSTR gone = make("x");
  HostStrFree(gone);
  HSTR slot = gone;
  EXPECT_EQ(HostSvcAssign(&slot, "abc", 3), -1);
  EXPECT_EQ(slot, gone) << "the slot is left as it was";
  EXPECT_EQ(HostSvcAssign(nullptr, "abc", 3), -1);
  EXPECT_EQ(HostSvcAssignString(nullptr, gone), -1);
}

TEST_F(HostStrings, AssignStringCopiesAWholeVariable) {
  // AssignString copies the full 65,535 bytes and leaves the source unchanged. An empty slot gets
  // a new variable, and assigning a variable to itself keeps its text.
  std::string text(65535, 'q');
  const HSTR source = make(text);
  HSTR slot = make("short");
  EXPECT_EQ(HostSvcAssignString(&slot, source), 0);
  EXPECT_EQ(text_of(slot), text) << "65,535 bytes pass";
  EXPECT_EQ(text_of(source), text) << "the source is left as it was";

  HSTR empty_slot = 0;
  EXPECT_EQ(HostSvcAssignString(&empty_slot, source), 0);
  ASSERT_TRUE(well_formed(empty_slot));
  EXPECT_EQ(HostStrLen(empty_slot), 65535);

  HSTR self = source;
  EXPECT_EQ(HostSvcAssignString(&self, source), 0);
  EXPECT_EQ(text_of(source), text);

  HSTR gone = make("x");
  HostStrFree(gone);
  // An unknown source makes AssignString return -1 and leaves the slot's text unchanged.
  EXPECT_EQ(HostSvcAssignString(&slot, gone), -1);
  EXPECT_EQ(text_of(slot), text) << "unchanged after a failure";
  HostStrFree(source);
  HostStrFree(slot);
  HostStrFree(empty_slot);
}

TEST_F(HostStrings, CreateAndReleaseServices) {
  const HSTR s = HostSvcCreate("abc", 3);
  ASSERT_TRUE(well_formed(s));
  EXPECT_EQ(text_of(s), "abc");
  // A null source with length 3 makes a variable of three NUL bytes.
  const HSTR room = HostSvcCreate(nullptr, 3);
  EXPECT_EQ(text_of(room), std::string(3, '\0'));
  HostSvcRelease(s);
  HostSvcRelease(room);
  EXPECT_EQ(text_of(s), "<none>");
  // Releasing a handle again, or releasing 0, is ignored.
  HostSvcRelease(s);  // unknown and 0 are ignored
  HostSvcRelease(0);
}

TEST_F(HostStrings, TemporaryStrings) {
  // A temporary that is returned is freed by the host with HostStrFree.
  const HSTR kept = HostSvcTempCreate("result", 6);
  ASSERT_TRUE(well_formed(kept));
  EXPECT_EQ(text_of(kept), "result");
  HostStrFree(kept);  // the host frees a returned result

  const HSTR dropped = HostSvcTempCreate("x", 1);
  // TempSet with text replaces a temporary's text. With a null pointer and length 0 it frees the
  // temporary.
  HostSvcTempSet(dropped, "changed", 7);
  EXPECT_EQ(text_of(dropped), "changed");
  HostSvcTempSet(dropped, nullptr, 0);
  EXPECT_EQ(text_of(dropped), "<none>") << "a temporary not returned is gone";

  const HSTR owned = make("host's");
  // The same null, 0 call leaves a variable made by the host live and unchanged, and a handle of 0
  // is ignored.
  HostSvcTempSet(owned, nullptr, 0);
  EXPECT_EQ(text_of(owned), "host's") << "never frees the host's variable";
  HostStrFree(owned);
  HostSvcTempSet(0, nullptr, 0);
}

// A temporary made to be filled has the length asked for, takes every byte
// written through HostSvcChars, and goes like any temporary: released by the
// toolkit's HostSvcTempSet(s, NULL, 0) or freed by the host.
TEST_F(HostStrings, TemporaryToFillTakesTheBytesWrittenIntoIt) {
  // 22 and 23 sit at the inline limit the next test's comment describes, and 65,535 is the largest
  // length.
  for (const uint16_t length : {0, 1, 22, 23, 4096, 65535}) {
    SCOPED_TRACE(length);
    const HSTR s = HostSvcTempCreateToFill(length);
    ASSERT_TRUE(well_formed(s));
    EXPECT_EQ(HostSvcLength(s), length);
    char* bytes = HostSvcChars(s);
    ASSERT_NE(bytes, nullptr);
    std::string written(length, '\0');
    for (size_t i = 0; i < written.size(); ++i) {
      // The byte pattern is i*31+7 truncated to char, so neighbouring bytes differ.
      written[i] = static_cast<char>(i * 31 + 7);
    }
    // memcpy is skipped for length 0, though the pointer is still required to be non-null.
    if (length != 0) std::memcpy(bytes, written.data(), length);
    EXPECT_EQ(text_of(s), written);
    HostStrFree(s);
  }
  const HSTR dropped = HostSvcTempCreateToFill(100);
  ASSERT_NE(dropped, 0u);
  HostSvcTempSet(dropped, nullptr, 0);
  EXPECT_EQ(text_of(dropped), "<none>") << "released as any temporary";
}

TEST_F(HostStrings, TemporaryToFillFailsAsTemporaryCreateDoes) {
  // Making a temporary to fill counts as the TEMP_CREATE kind. A failure returns 0, sets the
  // chosen error and leaves the live count as it was at setup.
  OrdxHookFail(ORDX_OP_STR_TEMP_CREATE, 1, 0, DOS_ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(HostSvcTempCreateToFill(10), 0u);
  EXPECT_EQ(DosExtendedError(), DOS_ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(OrdxHookInjected(ORDX_OP_STR_TEMP_CREATE), 1u);
  EXPECT_EQ(OrdxLiveStrings(), live_at_setup().strings) << "nothing made";
}

// Short texts are kept inside the variable, longer ones in a block of their
// own: every change of length across that line (and from a variable's own
// bytes) keeps exactly the bytes it was given.
TEST_F(HostStrings, TextsChangeLengthAcrossTheInlineLimitIntact) {
  // The lengths 21, 22 and 23 straddle the inline limit. Every pair runs through HostStrSet,
  // HostSvcAssign, HostSvcAssignString and an assign from the variable's own tail.
  const size_t lengths[] = {0, 1, 21, 22, 23, 64, 65535};
  auto text_of_length = [](size_t n, char first) {
    std::string t(n, '\0');
    for (size_t i = 0; i < n; ++i) t[i] = static_cast<char>(first + i % 50);
    return t;
  };
  for (const size_t from : lengths) {
    for (const size_t to : lengths) {
      SCOPED_TRACE(testing::Message() << from << " -> " << to);
      const std::string old_text = text_of_length(from, 'a');
      const std::string new_text = text_of_length(to, 'A');
      const HSTR s = make(old_text);
      const HSTR other = make(new_text);
      EXPECT_EQ(HostStrSet(s, new_text.data(), static_cast<uint16_t>(to)), 0);
      EXPECT_EQ(text_of(s), new_text);
      HSTR slot = s;
      EXPECT_EQ(
          HostSvcAssign(&slot, old_text.data(), static_cast<uint16_t>(from)),
          0);
      EXPECT_EQ(text_of(s), old_text);
      EXPECT_EQ(HostSvcAssignString(&slot, other), 0);
      EXPECT_EQ(text_of(s), new_text);
      EXPECT_EQ(text_of(other), new_text) << "the source is left as it was";
      // Here `s` holds new_text of length `to`, so its last `tail` bytes start at to - tail. For
      // example, from 1 to 64 gives tail 1 at offset 63, and from 64 to 22 gives the whole 22
      // bytes at offset 0.
      const size_t tail = std::min(from, to);  // from its own last bytes
      EXPECT_EQ(HostSvcAssign(&slot, HostSvcChars(s) + (to - tail),
                              static_cast<uint16_t>(tail)),
                0);
      EXPECT_EQ(text_of(s), new_text.substr(to - tail));
      HostStrFree(s);
      HostStrFree(other);
    }
  }
}

// Each hooked service with its failure result, the DOS error it reports,
// and nothing changed or leaked.
TEST_F(HostStrings, ServicesFailThroughHooks) {
  constexpr uint16_t kError = DOS_ERROR_NOT_ENOUGH_MEMORY;
  HSTR s = make("keep");
  // A one-shot hook makes the next HostSvcLength return 0 with the error; the call after it reads
  // 4 again.
  OrdxHookFail(ORDX_OP_STR_LENGTH, 1, 0, kError);
  EXPECT_EQ(HostSvcLength(s), 0);
  EXPECT_EQ(DosExtendedError(), kError);
  EXPECT_EQ(HostSvcLength(s), 4) << "failed once";

  OrdxHookFail(ORDX_OP_STR_CHARS, 1, 0, kError);
  EXPECT_EQ(HostSvcChars(s), nullptr);

  // The persistent assign hook covers both Assign and AssignString, so the three calls inject 3
  // failures. The empty slot stays 0 and "keep" stays unchanged.
  OrdxHookFail(ORDX_OP_STR_ASSIGN, 1, 1, kError);
  EXPECT_EQ(HostSvcAssign(&s, "new", 3), -1);
  EXPECT_EQ(HostSvcAssignString(&s, s), -1);
  HSTR empty_slot = 0;
  EXPECT_EQ(HostSvcAssign(&empty_slot, "new", 3), -1);
  EXPECT_EQ(empty_slot, 0u);
  EXPECT_EQ(text_of(s), "keep");
  EXPECT_EQ(OrdxHookInjected(ORDX_OP_STR_ASSIGN), 3u);

  OrdxHookFail(ORDX_OP_STR_CREATE, 1, 0, kError);
  EXPECT_EQ(HostSvcCreate("a", 1), 0u);
  OrdxHookFail(ORDX_OP_STR_TEMP_CREATE, 1, 0, kError);
  EXPECT_EQ(HostSvcTempCreate("a", 1), 0u);
  // Only `s` remains beyond the setup count, so the failed creations left nothing live.
  EXPECT_EQ(OrdxLiveStrings(), live_at_setup().strings + 1);

  // Release and temp set have no result: they are counted and still work.
  OrdxHookFail(ORDX_OP_STR_RELEASE, 1, 0, kError);
  HostSvcRelease(s);
  EXPECT_EQ(text_of(s), "<none>");
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_STR_RELEASE), 1u);
  const HSTR t = HostSvcTempCreate("t", 1);
  OrdxHookFail(ORDX_OP_STR_TEMP_SET, 1, 0, kError);
  HostSvcTempSet(t, nullptr, 0);
  EXPECT_EQ(text_of(t), "<none>");
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_STR_TEMP_SET), 1u);
}

TEST_F(HostStrings, HostCallsAreNotHooked) {
  OrdxHookFailMask(~UINT64_C(0), 1, 1, DOS_ERROR_NOT_ENOUGH_MEMORY);
  const HSTR s = HostStrNew("a", 1);
  const HSTR arr = HostStrNewArray(2);
  ASSERT_NE(s, 0u);
  ASSERT_NE(arr, 0u);
  EXPECT_EQ(HostStrSet(s, "bc", 2), 0);
  EXPECT_EQ(HostStrLen(s), 2);
  EXPECT_NE(HostStrData(s), nullptr);
  HostStrFree(s);
  HostStrFree(arr);
  HostStrFree(arr + 2);
  // Every kind from ORDX_OP_STR_LENGTH through ORDX_OP_STR_TEMP_SET must count 0 under the
  // all-kinds persistent mask.
  for (int op = ORDX_OP_STR_LENGTH; op <= ORDX_OP_STR_TEMP_SET; ++op) {
    EXPECT_EQ(OrdxHookCalls(static_cast<OrdxHookOp>(op)), 0u) << op;
  }
}

TEST_F(HostStrings, ThreadsShareTheTableSafely) {
  constexpr int kThreads = 4;
  constexpr int kStrings = 500;
  // Each thread fills only its own vector, so the vectors need no lock; they are read after every
  // thread has joined.
  std::vector<std::vector<HSTR>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &made] {
      // Thread t writes t+1 copies of 'a'+t, so thread 2's text is "ccc".
      const std::string text(static_cast<size_t>(t + 1), 'a' + t);
      for (int i = 0; i < kStrings; ++i) {
        HSTR slot = 0;
        if (HostSvcAssign(&slot, text.data(),
                          static_cast<uint16_t>(text.size())) == 0) {
          made[t].push_back(slot);
        }
        // Each pass also creates and releases a scratch variable, so creations and releases run
        // between the assigns.
        const HSTR scratch = HostSvcCreate("s", 1);
        HostSvcRelease(scratch);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<HSTR> all;
  for (int t = 0; t < kThreads; ++t) {
    // Every one of the 500 assigns per thread must have succeeded, and every handle must be unique
    // and hold its thread's text.
    ASSERT_EQ(made[t].size(), static_cast<size_t>(kStrings));
    const std::string text(static_cast<size_t>(t + 1), 'a' + t);
    for (HSTR s : made[t]) {
      EXPECT_TRUE(all.insert(s).second);
      EXPECT_EQ(text_of(s), text);
      HostStrFree(s);
    }
  }
}

}  // namespace
