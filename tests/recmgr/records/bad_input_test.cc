// Tests of bad arguments to every record export: null numbers, foreign and
// closed handles, record variables outside global memory, unusable string
// handles, keys with 00h or 01h, a dataset without layout, and host string
// failures. Each gives its code and leaves the dataset's files as they
// were.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "recmgr/codes/return_codes.h"
#include "recmgr/layout/load_layout.h"
#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::records::testing {
namespace {

// A call of one export and the code it must give.
struct Call {
  // Shown by SCOPED_TRACE, so a failed expectation names the call that gave the wrong code.
  const char* note;
  // The lambdas capture the test's locals by reference, so they may only run while those locals
  // are alive, which holds because run_all is called inside the same test body.
  std::function<int()> run;
  int code;
};

class BadInputTest : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    // The fixture's dataset, with the people layout and one stored record under key "a".
    ds_ = make(10, kPeopleLayout);
    Person p("Ann", 1, "Rome");
    ASSERT_EQ(put(ds_, "a", p), 0);
    // The flush comes before the snapshot, so later comparisons see only what the calls under test
    // changed, not writes from SetUp still held in memory.
    ASSERT_EQ(flush(ds_), 0);
    before_ = disk_image();
  }

  // Runs every call, then (with `check_files`) checks that the files did
  // not change.
  void run_all(const std::vector<Call>& calls, bool check_files = true) {
    // The calls run in list order against the same dataset, so the check below covers their
    // combined effect.
    for (const Call& c : calls) {
      SCOPED_TRACE(c.note);
      EXPECT_EQ(c.run(), c.code);
    }
    // A caller passes false when flush(ds_) would itself be refused, as it is while another task
    // is current, and compares the files itself afterwards.
    if (!check_files) return;
    // Any change a refused call left in memory is forced to the files here; without the flush it
    // could stay buffered and the comparison would miss it.
    ASSERT_EQ(flush(ds_), 0);
    EXPECT_EQ(disk_image(), before_);
  }

  // 0 is never a usable handle: the handle test expects 4 for it.
  int16_t ds_ = 0;
  Bytes before_;
};

// Each call carries other faults too, such as a handle that is not open or flags the decoder
// refuses, so getting 7 shows the null check runs before those checks.
TEST_F(BadInputTest, NullNumbersGiveSevenBeforeAnythingElse) {
  const HostText key("a");
  const HostText out("?");
  Person rec;
  const int16_t zero = 0;
  // The flag test lists this word as refused ("both result bits").
  const int16_t bad_flags = 0x3000;
  // Not an open handle; if the handle were checked before the nulls this would give 4.
  const int16_t foreign = 12345;
  const int16_t* ds = &ds_;
  run_all({
      {"get: dataset",
       [&] { return ODXGET(nullptr, &zero, &bad_flags, 0, 0, 0, nullptr); }, 7},
      {"get: key number",
       [&] {
         return ODXGET(&foreign, nullptr, &zero, key.get(), out.get(),
                       out.get(), rec.address());
       },
       7},
      {"get: flags",
       [&] {
         return ODXGET(ds, &zero, nullptr, key.get(), out.get(), out.get(),
                       rec.address());
       },
       7},
      {"put: dataset",
       [&] { return ODXPUT(nullptr, key.get(), rec.address(), &zero); }, 7},
      {"put: mode",
       [&] { return ODXPUT(&foreign, key.get(), rec.address(), nullptr); }, 7},
      {"delete: dataset", [&] { return ODXDELETE(nullptr, key.get()); }, 7},
      {"bof: dataset", [&] { return ODXBOF(nullptr, &zero); }, 7},
      {"bof: key number", [&] { return ODXBOF(&foreign, nullptr); }, 7},
      {"eof: dataset", [&] { return ODXEOF(nullptr, &zero); }, 7},
      {"eof: key number", [&] { return ODXEOF(ds, nullptr); }, 7},
  });
}

// Handle 0, a closed handle and one never issued are all refused with 4, and the files stay
// unchanged.
TEST_F(BadInputTest, HandlesNotOpenForTheCallerGiveFour) {
  // Opened and then closed, so its number was once valid.
  const int16_t other = make(10, kPeopleLayout, "other");
  ASSERT_EQ(close(other), 0);
  const HostText key("a");
  const HostText out("?");
  Person rec("n", 1, "c");
  const int16_t zero = 0;
  // A next search with keys only needs no key string and no record variable, so the handle is the
  // only fault in these get calls.
  const int16_t next = ORD_GET_NEXT | ORD_KEY_ONLY;
  // The flag test refuses an equal search with a condition, so the expected 7 shows the flags are
  // checked before the handle.
  const int16_t refused = ORD_GET_EQUAL | ORD_IF_LESS;
  const int16_t handles[] = {0, other, 0x7777};
  std::vector<Call> calls;
  for (const int16_t& handle : handles) {
    // handle is a reference into handles, so h points at an array element that outlives the loop
    // and stays valid when run_all runs the lambdas.
    const int16_t* h = &handle;
    calls.push_back({"get",
                     [&, h] {
                       return ODXGET(h, &zero, &next, 0, out.get(), out.get(),
                                     nullptr);
                     },
                     4});
    calls.push_back({"get with refused flags: the flags come first",
                     [&, h] {
                       return ODXGET(h, &zero, &refused, key.get(), out.get(),
                                     out.get(), nullptr);
                     },
                     7});
    calls.push_back(
        {"put", [&, h] { return ODXPUT(h, key.get(), rec.address(), &zero); },
         4});
    calls.push_back({"delete", [&, h] { return ODXDELETE(h, key.get()); }, 4});
    calls.push_back({"bof", [&, h] { return ODXBOF(h, &zero); }, 4});
    calls.push_back({"eof", [&, h] { return ODXEOF(h, &zero); }, 4});
  }
  run_all(calls);
  // Another task may not use the dataset either.
  SetCurrentTask(0x4321);
  // Files are not checked here because flush(ds_) would also give 4 as this task; they are
  // compared after task 0 is restored.
  run_all(
      {
          {"get from another task",
           [&] {
             return ODXGET(&ds_, &zero, &next, 0, out.get(), out.get(),
                           nullptr);
           },
           4},
          {"put from another task",
           [&] { return ODXPUT(&ds_, key.get(), rec.address(), &zero); }, 4},
          {"delete from another task",
           [&] { return ODXDELETE(&ds_, key.get()); }, 4},
          {"eof from another task", [&] { return ODXEOF(&ds_, &zero); }, 4},
      },
      false);
  SetCurrentTask(0);
  ASSERT_EQ(flush(ds_), 0);
  EXPECT_EQ(disk_image(), before_);
  // After every refusal the record "a" is still found, so the dataset stays usable.
  EXPECT_EQ(get(ds_, 0, ORD_GET_EQUAL | ORD_KEY_ONLY, "a").code, 0);
}

TEST_F(BadInputTest, RecordVariablesOutsideGlobalMemoryGive456) {
  const HostText key("b");
  const HostText out("?");
  const int16_t zero = 0;
  const int16_t equal = ORD_GET_EQUAL;
  // Zeroed so the last check can see whether the refused get wrote into it.
  int16_t on_stack[8] = {};
  std::vector<uint8_t> on_heap(16, 0);
  run_all({
      {"put, null", [&] { return ODXPUT(&ds_, key.get(), nullptr, &zero); },
       456},
      {"put, stack", [&] { return ODXPUT(&ds_, key.get(), on_stack, &zero); },
       456},
      {"put, heap",
       [&] { return ODXPUT(&ds_, key.get(), on_heap.data(), &zero); }, 456},
      {"get, stack",
       [&] {
         // "a" exists, so without the record variable fault this get would succeed and fill the
         // variable.
         const HostText a("a");
         return ODXGET(&ds_, &zero, &equal, a.get(), out.get(), out.get(),
                       on_stack);
       },
       456},
  });
  // The refused get left the buffer untouched.
  EXPECT_EQ(on_stack[0], 0);
}

// Key handle 0 means no key and gives ORD_INVALID_KEY; the unissued handle gives ORD_BAD_FORMAT as
// an input and ORD_OUT_OF_MEMORY as an output variable.
TEST_F(BadInputTest, UnusableStringHandlesAreRefused) {
  const HSTR dead = 0x7FFE0000;  // a handle no string was given
  Person rec("n", 1, "c");
  const HostText key("a");
  const HostText out("?");
  const int16_t zero = 0;
  const int16_t equal = ORD_GET_EQUAL | ORD_KEY_ONLY;
  // A next search needs no key, so passing the unissued handle with it shows a key that is present
  // but unusable is still refused.
  const int16_t next = ORD_GET_NEXT | ORD_KEY_ONLY;
  run_all({
      {"put, key", [&] { return ODXPUT(&ds_, dead, rec.address(), &zero); },
       ORD_BAD_FORMAT},
      {"put, no key", [&] { return ODXPUT(&ds_, 0, rec.address(), &zero); },
       ORD_INVALID_KEY},
      {"delete, key", [&] { return ODXDELETE(&ds_, dead); }, ORD_BAD_FORMAT},
      {"delete, no key", [&] { return ODXDELETE(&ds_, 0); }, ORD_INVALID_KEY},
      {"get, key",
       [&] {
         return ODXGET(&ds_, &zero, &next, dead, out.get(), out.get(), nullptr);
       },
       ORD_BAD_FORMAT},
      {"get, no key for equal",
       [&] {
         return ODXGET(&ds_, &zero, &equal, 0, out.get(), out.get(), nullptr);
       },
       ORD_INVALID_KEY},
      {"get, key found variable",
       [&] {
         // The key "a" exists, so the search itself would succeed; the unusable output variable
         // alone gives the code.
         return ODXGET(&ds_, &zero, &equal, key.get(), dead, out.get(),
                       nullptr);
       },
       ORD_OUT_OF_MEMORY},
      {"get, primary key variable",
       [&] {
         return ODXGET(&ds_, &zero, &equal, key.get(), out.get(), dead,
                       nullptr);
       },
       ORD_OUT_OF_MEMORY},
  });
}

TEST_F(BadInputTest, KeysWithZeroOrSeparatorBytesGiveSix) {
  std::vector<Call> calls;
  // Strings with an embedded 00h need an explicit length, because the char pointer constructor
  // stops at the first 00h; "a\x01" has none, so no length is given.
  for (const std::string& bad : {std::string("a\0", 2), std::string("\x01", 1),
                                 std::string("a\x01"), std::string("\0a", 2)}) {
    calls.push_back({"put",
                     [&, bad] {
                       Person rec("n", 1, "c");
                       return put(ds_, bad, rec);
                     },
                     ORD_INVALID_KEY});
    calls.push_back(
        {"delete", [&, bad] { return del(ds_, bad); }, ORD_INVALID_KEY});
    // Four bad keys, two flag words and two key numbers give 16 get calls, plus 4 puts and 4
    // deletes, 24 calls in all.
    for (int flags : {ORD_GET_EQUAL, ORD_GET_NEXT | ORD_IF_LESS}) {
      for (int16_t key_number : {0, 1}) {
        calls.push_back(
            {"get",
             [&, bad, flags, key_number] {
               return get(ds_, key_number, flags | ORD_KEY_ONLY, bad).code;
             },
             ORD_INVALID_KEY});
      }
    }
  }
  run_all(calls);
}

TEST_F(BadInputTest, DatasetWithoutLayoutRefusesEveryRecordExport) {
  ASSERT_EQ(with_block(ds_,
                       [](files::ControlBlock& cb) {
                         // Drops the layout from the dataset's control block, leaving the handle
                         // itself open.
                         layout::release_descriptors(cb);
                       }),
            0);
  Person rec("n", 1, "c");
  run_all({
      {"get", [&] { return get(ds_, 0, ORD_GET_EQUAL, "a", &rec).code; }, 7},
      {"put", [&] { return put(ds_, "b", rec); }, 7},
      {"delete", [&] { return del(ds_, "a"); }, 7},
      {"bof", [&] { return bof(ds_, 0); }, 7},
      {"eof", [&] { return eof(ds_, 0); }, 7},
  });
}

// A failed attach is reported with its own code by every export that
// attaches, never as a bad handle: a host told "bad dataset number" after
// running out of memory might throw a valid handle away.
TEST_F(BadInputTest, FailedAttachGivesTheAttachCodeInEveryExport) {
  Person rec("n", 1, "c");
  const HostText note_name("n");
  const HostText note_value("v");
  const HostText note_out("");
  RecordVar info(ORD_INFO_SIZE, {ORD_INFO_LAYOUT});
  // Each call with the number of memory locks it takes before the attach
  // (ODXINFO first checks the host's information record).
  struct Case {
    const char* name;
    // Counts the memory locks the call takes before the attach, so the injected failures below hit
    // the attach's own first and second locks.
    uint32_t locks_before;
    std::function<int()> call;
  };
  const std::vector<Case> cases = {
      {"get", 0, [&] { return get(ds_, 0, ORD_GET_EQUAL, "a", &rec).code; }},
      {"put", 0, [&] { return put(ds_, "b", rec); }},
      {"delete", 0, [&] { return del(ds_, "a"); }},
      {"eof", 0, [&] { return eof(ds_, 0); }},
      {"bof", 0, [&] { return bof(ds_, 0); }},
      {"write note", 0,
       [&] { return ODXWRITENOTE(&ds_, note_name.get(), note_value.get()); }},
      {"read note", 0,
       [&] { return ODXREADNOTE(&ds_, note_name.get(), note_out.get()); }},
      {"info", 1, [&] { return ODXINFO(&ds_, info.address()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The control block cannot be locked at all.
    OrdxHookFail(ORDX_OP_GLOBAL_LOCK, c.locks_before + 1, 1, 8);
    const int locked = c.call();
    // Reset right after the call, so the next injection and the final get run without leftover
    // failures.
    OrdxHookReset();
    // The attach code, not 4, as the comment above the test requires.
    EXPECT_EQ(locked, kAttachStatusUnreadable);
    // The block locks but its page buffer does not: the attach is undone
    // and leaves 12.
    OrdxHookFail(ORDX_OP_GLOBAL_LOCK, c.locks_before + 2, 0, 8);
    const int no_buffer = c.call();
    OrdxHookReset();
    EXPECT_EQ(no_buffer, ORD_OUT_OF_MEMORY);
  }
  // Shows the undone attach left nothing half attached.
  EXPECT_EQ(get(ds_, 0, ORD_GET_EQUAL | ORD_KEY_ONLY, "a").code, 0)
      << "the dataset attaches again afterwards";
  ASSERT_EQ(flush(ds_), 0);
  EXPECT_EQ(disk_image(), before_);
}

TEST_F(BadInputTest, HostStringFailuresGiveTheirCodes) {
  Person rec("n", 1, "c");
  // The key's characters cannot be had.
  OrdxHookFail(ORDX_OP_STR_CHARS, 1, 1, 8);
  const int put_code = put(ds_, "b", rec);
  const int del_code = del(ds_, "a");
  OrdxHookReset();
  EXPECT_EQ(put_code, ORD_BAD_FORMAT);
  EXPECT_EQ(del_code, ORD_BAD_FORMAT);
  // The second assignment (the primary key) fails: the key found stays.
  const HostText key("A");
  const HostText found("?");
  const HostText primary("?");
  const int16_t zero = 0;
  const int16_t equal = ORD_GET_EQUAL | ORD_KEY_ONLY;
  // The second string assignment of the call fails, so the first has already been made.
  OrdxHookFail(ORDX_OP_STR_ASSIGN, 2, 0, 8);
  const int get_code = ODXGET(&ds_, &zero, &equal, key.get(), found.get(),
                              primary.get(), nullptr);
  OrdxHookReset();
  EXPECT_EQ(get_code, ORD_OUT_OF_MEMORY);
  // The assignment made before the failure is kept, not undone.
  EXPECT_EQ(text_of(found.get()), "A");
  // The failed assignment left its variable at its old value.
  EXPECT_EQ(text_of(primary.get()), "?");
  ASSERT_EQ(flush(ds_), 0);
  EXPECT_EQ(disk_image(), before_);
}

}  // namespace
}  // namespace recmgr::records::testing
