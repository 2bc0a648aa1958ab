// Tests of ODXGET: the search modes from each key's own position, the
// conditions, the order of the outputs with their codes, the record read
// into the host variable, and that a read writes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/delete.h"
#include "recmgr/exports/ordinal_table.h"
#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::records::testing {
namespace {

// Shorthands for the step flags. kKeys asks for the keys alone, so a call with it needs no record
// variable, as KeyOnlyNeedsNoRecordButWithRecordChecksTheAddress shows.
constexpr int kNext = ORD_GET_NEXT;
constexpr int kPrev = ORD_GET_PREVIOUS;
constexpr int kKeys = ORD_KEY_ONLY;

// Fixture with two helpers: people() builds and fills a dataset of Person records, and walk()
// steps one key's position until a step fails, collecting each key found.
class GetRecordTest : public RecordsTest {
 protected:
  // A dataset of people stored under `keys` (name "N" + key, age = index,
  // city "C" + key).
  int16_t people(const std::vector<std::string>& keys) {
    // Primary key length 10 with the people layout, which is why
    // EqualSearchRefusesEmptyAndOverlongKeys sees an 11-byte primary key refused.
    const int16_t ds = make(10, kPeopleLayout);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // The age is the key's index in `keys`, so people({"ann", "bob"}) gives bob age 1, which
      // FlagsZeroFindsTheKeyGivenAndReadsTheRecord checks.
      Person p("N" + keys[i], static_cast<int16_t>(i), "C" + keys[i]);
      EXPECT_EQ(put(ds, keys[i], p), 0) << keys[i];
    }
    return ds;
  }
  // The keys found by stepping with `flags` until a step fails.
  static std::vector<std::string> walk(int16_t ds, int16_t key_number,
                                       int flags) {
    std::vector<std::string> found;
    for (;;) {
      // kKeys is always added, so no record is read. The loop stops on the first nonzero code. At
      // an end that is ORD_NOT_FOUND, but any error also ends it, so a failed read shortens the
      // list instead of failing here.
      const GetResult r = get(ds, key_number, flags | kKeys, "");
      if (r.code != 0) break;
      found.push_back(r.found);
    }
    return found;
  }
};

using Keys = std::vector<std::string>;

// Each public entry must sit at its ordinal in the export table; a swapped entry would send a host
// call to the wrong function.
TEST_F(GetRecordTest, ExportsAreAtTheirOrdinals) {
  EXPECT_EQ(exports::ordinal_function(ORDXMGR_ORD_ODXGET),
            reinterpret_cast<void*>(&ODXGET));
  EXPECT_EQ(exports::ordinal_function(ORDXMGR_ORD_ODXPUT),
            reinterpret_cast<void*>(&ODXPUT));
  EXPECT_EQ(exports::ordinal_function(ORDXMGR_ORD_ODXDELETE),
            reinterpret_cast<void*>(&ODXDELETE));
  EXPECT_EQ(exports::ordinal_function(ORDXMGR_ORD_ODXBOF),
            reinterpret_cast<void*>(&ODXBOF));
  EXPECT_EQ(exports::ordinal_function(ORDXMGR_ORD_ODXEOF),
            reinterpret_cast<void*>(&ODXEOF));
}

// Flags 0, without kKeys, act as an equal search and also fill the Person variable from the stored
// record.
TEST_F(GetRecordTest, FlagsZeroFindsTheKeyGivenAndReadsTheRecord) {
  const int16_t ds = people({"ann", "bob"});
  Person p;
  const GetResult r = get(ds, 0, 0, "bob", &p);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.found, "bob");
  EXPECT_EQ(r.primary, "bob");
  EXPECT_EQ(p.name(), "Nbob");
  EXPECT_EQ(p.age(), 1);
  EXPECT_EQ(p.city(), "Cbob");
}

TEST_F(GetRecordTest, RefusedFlagsGiveSevenAndLeaveThePosition) {
  const int16_t ds = people({"AA", "B"});
  ASSERT_EQ(get(ds, 0, ORD_GET_EQUAL | kKeys, "AA").code, 0);
  // None of these combinations is accepted. Each is refused with ORD_BAD_PARAMETER_VALUE before
  // either output is assigned, so both keep "?". The position stays on AA, so the step at the end
  // still finds B.
  for (int flags : {ORD_GET_EQUAL | ORD_IF_EQUAL, 0x3000, ORD_GET_NEXT | 0x3000,
                    ORD_IF_PREFIX, 3}) {
    SCOPED_TRACE(flags);
    const GetResult r = get(ds, 0, flags, "B");
    EXPECT_EQ(r.code, ORD_BAD_PARAMETER_VALUE);
    EXPECT_EQ(r.found, "?");
    EXPECT_EQ(r.primary, "?");
  }
  EXPECT_EQ(get(ds, 0, kNext | kKeys, "").found, "B");
}

// Positioned on AA, each next step with ORD_IF_PREFIX "AB" succeeds for ABC and then ABD. The
// third step lands on B, which fails the test, so the code is ORD_NOT_FOUND although the position
// has already moved.
TEST_F(GetRecordTest, PrefixWalkStopsAtTheFirstKeyOutsideThePrefix) {
  const int16_t ds = people({"AA", "ABC", "ABD", "B"});
  ASSERT_EQ(get(ds, 0, ORD_GET_EQUAL | kKeys, "AA").code, 0);
  const int flags = kNext | ORD_IF_PREFIX | kKeys;
  GetResult r = get(ds, 0, flags, "AB");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.found, "ABC");
  r = get(ds, 0, flags, "AB");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.found, "ABD");
  r = get(ds, 0, flags, "AB");
  EXPECT_EQ(r.code, ORD_NOT_FOUND);
  EXPECT_EQ(r.found, "B") << "the key found is assigned before the test";
  EXPECT_EQ(r.primary, "?") << "the primary key is not";
  r = get(ds, 0, ORD_GET_CURRENT | kKeys, "");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.found, "B") << "the position moved to B";
}

TEST_F(GetRecordTest, StepsFromOpenWalkEveryKeyAndStopAtTheEnds) {
  const int16_t ds = people({"d", "b", "a", "c"});
  EXPECT_EQ(get(ds, 0, kPrev | kKeys, "").code, ORD_NOT_FOUND)
      << "a fresh position stands before the first key";
  // Reopening gives a fresh handle whose position stands before a. Once the next step runs off d,
  // the position sits after the last key, so a previous step finds d and the backward walk ends
  // before a.
  ASSERT_EQ(close(ds), 0);
  int16_t again = 0;
  ASSERT_EQ(open(again), 0);
  EXPECT_EQ(walk(again, 0, kNext), (Keys{"a", "b", "c", "d"}));
  EXPECT_EQ(get(again, 0, kNext | kKeys, "").code, ORD_NOT_FOUND);
  EXPECT_EQ(get(again, 0, kPrev | kKeys, "").found, "d");
  EXPECT_EQ(walk(again, 0, kPrev), (Keys{"c", "b", "a"}));
  EXPECT_EQ(get(again, 0, kNext | kKeys, "").found, "a");
}

TEST_F(GetRecordTest,
       SecondaryEqualFindsSmallestPrimaryAndAssignsKeyAsWritten) {
  const int16_t ds = make(10, kPeopleLayout);
  Person smith3("SMITH", 3, "X"), smith1("SMITH", 1, "Y"),
      smith2("SMITH", 2, "Z"), jones("JONES", 4, "W"), wilson("WILSON", 5, "V");
  ASSERT_EQ(put(ds, "p3", smith3), 0);
  ASSERT_EQ(put(ds, "p1", smith1), 0);
  ASSERT_EQ(put(ds, "p2", smith2), 0);
  ASSERT_EQ(put(ds, "p4", jones), 0);
  ASSERT_EQ(put(ds, "p5", wilson), 0);
  Person got;
  // Three SMITH records were stored under p3, p1 and p2 in that order. The equal search ignores
  // case, assigns the key as the caller wrote it and picks the smallest primary key, p1, whatever
  // the order of the puts.
  GetResult r = get(ds, 1, ORD_GET_EQUAL, "smith", &got);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.found, "smith");
  EXPECT_EQ(r.primary, "p1");
  EXPECT_EQ(got.age(), 1);
  // Next steps with ORD_IF_EQUAL go through the duplicates in primary key order, p2 and then p3,
  // assigning the stored value SMITH.
  const int flags = kNext | ORD_IF_EQUAL;
  r = get(ds, 1, flags, "SMITH", &got);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.found, "SMITH");
  EXPECT_EQ(r.primary, "p2");
  EXPECT_EQ(got.age(), 2);
  r = get(ds, 1, flags, "SMITH", &got);
  EXPECT_EQ(r.primary, "p3");
  EXPECT_EQ(got.age(), 3);
  // After p3 the next name is WILSON, since JONES sorts before SMITH. WILSON fails the equal test,
  // so it is assigned as the key found, but the record is not read.
  r = get(ds, 1, flags, "SMITH", &got);
  EXPECT_EQ(r.code, ORD_NOT_FOUND);
  EXPECT_EQ(r.found, "WILSON");
  EXPECT_EQ(got.age(), 3) << "the record is not read after a failed test";
  EXPECT_EQ(get(ds, 1, ORD_GET_EQUAL, "SMIT", &got).code, ORD_NOT_FOUND)
      << "a secondary equal search wants the whole value";
}

// The key found is the given key with its case kept and its blank runs trimmed and collapsed,
// while the primary key is the stored one. For example, "  A   B  " gives found "A B", and "abc"
// gives found "abc" with primary "ABC".
TEST_F(GetRecordTest, EqualSearchIgnoresLetterCaseAndBlankRuns) {
  const int16_t ds = people({"ABC", "A B"});
  const struct {
    const char* given;
    const char* found;
    const char* primary;
  } cases[] = {
      {"abc", "abc", "ABC"},
      {"  A   B  ", "A B", "A B"},
      {"a b", "a b", "A B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const GetResult r = get(ds, 0, ORD_GET_EQUAL | kKeys, c.given);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.found, c.found);
    EXPECT_EQ(r.primary, c.primary);
  }
}

TEST_F(GetRecordTest, EqualSearchRefusesEmptyAndOverlongKeys) {
  const int16_t ds = people({"a", "b"});
  // The position is put on a first, so the final step can show that none of the refusals moved it.
  ASSERT_EQ(get(ds, 0, ORD_GET_EQUAL | kKeys, "a").code, 0);
  const struct {
    int16_t key_number;
    std::string given;
    const char* note;
  } cases[] = {
      {0, "", "empty"},
      {0, "   ", "blanks only"},
      {0, std::string(11, 'k'), "longer than the primary key allows"},
      {1, std::string(21, 'n'), "longer than the secondary key allows"},
      {0, std::string(256, 'k'), "longer than 255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    // Empty and blank-only keys, an 11-byte primary key, a 21-byte name and any key over 255 bytes
    // are all refused with ORD_INVALID_KEY.
    EXPECT_EQ(get(ds, c.key_number, ORD_GET_EQUAL | kKeys, c.given).code,
              ORD_INVALID_KEY);
  }
  EXPECT_EQ(get(ds, 0, kNext | kKeys, "").found, "b")
      << "the refusals left the position on a";
}

// A failed equal search for b still places the position where b would sort, between a and c, so
// the next step finds c and the previous one finds a.
TEST_F(GetRecordTest, FailedEqualSearchMovesThePositionToTheKeyGiven) {
  const int16_t ds = people({"a", "c"});
  EXPECT_EQ(get(ds, 0, ORD_GET_EQUAL | kKeys, "b").code, ORD_NOT_FOUND);
  EXPECT_EQ(get(ds, 0, kNext | kKeys, "").found, "c");
  EXPECT_EQ(get(ds, 0, ORD_GET_EQUAL | kKeys, "b").code, ORD_NOT_FOUND);
  EXPECT_EQ(get(ds, 0, kPrev | kKeys, "").found, "a");
}

TEST_F(GetRecordTest, ConditionsCompareTheKeyFoundWithTheKeyGiven) {
  const int16_t ds = people({"B", "BA", "C"});
  const struct {
    int condition;
    const char* given;
    int code;
  } cases[] = {
      {ORD_IF_ANY, "zz", 0},           {ORD_IF_EQUAL, "ba", 0},
      {ORD_IF_EQUAL, "b", 1},          {ORD_IF_EQUAL, "bab", 1},
      {ORD_IF_PREFIX, "b", 0},         {ORD_IF_PREFIX, "BA", 0},
      {ORD_IF_PREFIX, "", 0},          {ORD_IF_PREFIX, "bab", 1},
      {ORD_IF_PREFIX, "a", 1},         {ORD_IF_NOT_EQUAL, "ba", 1},
      {ORD_IF_NOT_EQUAL, "b", 0},      {ORD_IF_LESS, "bb", 0},
      {ORD_IF_LESS, "ba", 1},          {ORD_IF_LESS, "b", 1},
      {ORD_IF_GREATER, "b", 0},        {ORD_IF_GREATER, "BA", 1},
      {ORD_IF_GREATER, "c", 1},        {ORD_IF_LESS_EQUAL, "ba", 0},
      {ORD_IF_LESS_EQUAL, "bb", 0},    {ORD_IF_LESS_EQUAL, "b", 1},
      {ORD_IF_GREATER_EQUAL, "Ba", 0}, {ORD_IF_GREATER_EQUAL, "a", 0},
      {ORD_IF_GREATER_EQUAL, "bb", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.condition) + " " + c.given);
    // Every case first goes back to B, so the next step lands on BA. The condition then compares
    // BA with the key given, ignoring case: ORD_IF_LESS "bb" holds, ORD_IF_LESS "ba" fails as they
    // are equal, and ORD_IF_PREFIX "" holds for any key.
    ASSERT_EQ(get(ds, 0, ORD_GET_EQUAL | kKeys, "B").code, 0);
    const GetResult r = get(ds, 0, kNext | c.condition | kKeys, c.given);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.found, "BA");
    // The key found is assigned whether or not the condition holds; the primary key is assigned
    // only when it holds and otherwise keeps "?".
    EXPECT_EQ(r.primary, c.code == 0 ? "BA" : "?");
  }
}

// A missing key-found output gives a code that depends on the search mode: exact for an equal
// search, stepping for current. A missing primary output gives kPrimaryKeyOutputNull. With both
// missing, the key-found code wins because it is checked first.
TEST_F(GetRecordTest, MissingOutputVariablesGiveTheirCodesInOrder) {
  const int16_t ds = people({"a", "b"});
  const HostText out("?");
  const struct {
    int flags;
    bool found;
    bool primary;
    int code;
    const char* note;
  } cases[] = {
      {ORD_GET_EQUAL, false, true, kExactKeyOutputNull, "equal, no found"},
      {ORD_GET_EQUAL, true, false, kPrimaryKeyOutputNull, "equal, no primary"},
      {ORD_GET_CURRENT, false, true, kSteppingKeyOutputNull,
       "current, no found"},
      {ORD_GET_CURRENT, true, false, kPrimaryKeyOutputNull,
       "current, no primary"},
      {ORD_GET_CURRENT | ORD_IF_EQUAL, true, false, ORD_NOT_FOUND,
       "the condition is tested before the primary key is assigned"},
      {ORD_GET_CURRENT, false, false, kSteppingKeyOutputNull, "neither"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    // Resets the shared output to "?" so the check below sees only this call's assignment.
    ASSERT_EQ(HostStrSet(out.get(), "?", 1), 0);
    const int16_t handle = ds;
    const int16_t key_number = 0;
    const auto flags = static_cast<int16_t>(c.flags | kKeys);
    // "zz" makes the ORD_IF_EQUAL case fail its condition against a, showing that the failed test
    // is reported before the missing primary output. The earlier equal searches for a left the
    // position there for the current reads.
    const HostText given(c.flags & ORD_IF_EQUAL ? "zz" : "a");
    EXPECT_EQ(
        ODXGET(&handle, &key_number, &flags, given.get(),
               c.found ? out.get() : 0, c.primary ? out.get() : 0, nullptr),
        c.code);
    if (c.found && !c.primary) {
      EXPECT_EQ(text_of(out.get()), "a") << "the key found was assigned";
    }
  }
}

// With kKeys a null record address is accepted. With ORD_WITH_RECORD the address is checked only
// after both keys are assigned. A variable on the stack is refused the same way and left
// unwritten.
TEST_F(GetRecordTest, KeyOnlyNeedsNoRecordButWithRecordChecksTheAddress) {
  const int16_t ds = people({"a"});
  GetResult r = get(ds, 0, ORD_GET_EQUAL | kKeys, "a", nullptr);
  EXPECT_EQ(r.code, 0);
  r = get(ds, 0, ORD_GET_EQUAL | ORD_WITH_RECORD, "a", nullptr);
  EXPECT_EQ(r.code, kRecordAddressUnusable);
  EXPECT_EQ(r.found, "a");
  EXPECT_EQ(r.primary, "a");
  int16_t on_stack[5] = {};
  const int16_t handle = ds;
  const int16_t key_number = 0;
  const int16_t flags = ORD_GET_EQUAL;
  const HostText key("a");
  EXPECT_EQ(ODXGET(&handle, &key_number, &flags, key.get(), key.get(),
                   key.get(), on_stack),
            kRecordAddressUnusable)
      << "a record variable outside global memory";
  EXPECT_EQ(on_stack[0], 0);
}

// The record of p1 is removed through the engine alone, so the name index still holds Np1 while
// the record it leads to is gone.
TEST_F(GetRecordTest, SecondaryEntryWithoutItsRecordGives345AfterTheKeys) {
  const int16_t ds = people({"p1"});
  const std::vector<uint8_t> primary = {0xFE, 'p', '1'};
  ASSERT_EQ(with_block(ds,
                       [&](files::ControlBlock& cb) {
                         EXPECT_EQ(engine::delete_record(cb, primary), 0);
                       }),
            0);
  // Prefilled so the check below can show that the variable is not overwritten when the record is
  // missing.
  Person p("keep", 7, "keep");
  GetResult r = get(ds, 1, ORD_GET_EQUAL, "Np1", &p);
  EXPECT_EQ(r.code, kSecondaryWithoutRecord);
  EXPECT_EQ(r.found, "Np1");
  EXPECT_EQ(r.primary, "p1");
  EXPECT_EQ(p.name(), "keep") << "the record variable is untouched";
  EXPECT_EQ(get(ds, 0, ORD_GET_EQUAL, "p1", &p).code, ORD_NOT_FOUND)
      << "through the primary key the record is simply missing";
}

// Bulks of 10, 5000, 0, 3000 and 1 bytes; the longer ones span several fragments. Walks in both
// directions, from the ends and from d and b, must yield each key exactly once.
TEST_F(GetRecordTest, RecordsOfSeveralFragmentsAreSteppedOverWhole) {
  const int16_t ds = make(10, "X10$,$");
  const struct {
    const char* key;
    std::size_t size;
  } records[] = {{"a", 10}, {"b", 5000}, {"c", 0}, {"d", 3000}, {"e", 1}};
  for (const auto& rec : records) {
    RecordVar v(8, {0, 4});
    v.set_string(0, std::string("V") + rec.key);
    v.set_string(4, std::string(rec.size, rec.key[0]));
    ASSERT_EQ(put(ds, rec.key, v), 0) << rec.key;
  }
  EXPECT_EQ(walk(ds, 0, kNext), (Keys{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(walk(ds, 0, kPrev), (Keys{"e", "d", "c", "b", "a"}));
  ASSERT_EQ(get(ds, 0, ORD_GET_EQUAL | kKeys, "d").code, 0);
  EXPECT_EQ(walk(ds, 0, kPrev), (Keys{"c", "b", "a"}));
  ASSERT_EQ(get(ds, 0, ORD_GET_EQUAL | kKeys, "b").code, 0);
  EXPECT_EQ(walk(ds, 0, kNext), (Keys{"c", "d", "e"}));
  // bof resets the position of key 1, so its walk starts before Va.
  ASSERT_EQ(bof(ds, 1), 0);
  EXPECT_EQ(walk(ds, 1, kNext), (Keys{"Va", "Vb", "Vc", "Vd", "Ve"}));
  for (const auto& rec : records) {
    SCOPED_TRACE(rec.key);
    RecordVar v(8, {0, 4});
    ASSERT_EQ(get(ds, 0, ORD_GET_EQUAL, rec.key, &v).code, 0);
    EXPECT_EQ(v.string_at(4), std::string(rec.size, rec.key[0]));
    // Stepping back fails only from a, the first key. The next step then returns to the same
    // record (or to a from before it), and its bulk must be read whole.
    ASSERT_EQ(get(ds, 0, kPrev, "", &v).code == 0, rec.key[0] != 'a');
    ASSERT_EQ(get(ds, 0, kNext, "", &v).code, 0);
    EXPECT_EQ(v.string_at(4), std::string(rec.size, rec.key[0]))
        << "read again after stepping back and forth";
  }
}

// Before any step there is no current key. After b is deleted the current read fails, but the
// position still lies between a and c. After c is also deleted, a previous step skips to a.
TEST_F(GetRecordTest, CurrentReadsThePositionAgainAndKeepsItWhenGone) {
  const int16_t ds = people({"a", "b", "c"});
  EXPECT_EQ(get(ds, 0, ORD_GET_CURRENT | kKeys, "").code, ORD_NOT_FOUND)
      << "no current key before the first";
  ASSERT_EQ(get(ds, 0, kNext | kKeys, "").found, "a");
  ASSERT_EQ(get(ds, 0, kNext | kKeys, "").found, "b");
  Person p;
  GetResult r = get(ds, 0, ORD_GET_CURRENT, "", &p);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.found, "b");
  EXPECT_EQ(p.name(), "Nb");
  ASSERT_EQ(del(ds, "b"), 0);
  EXPECT_EQ(get(ds, 0, ORD_GET_CURRENT | kKeys, "").code, ORD_NOT_FOUND);
  EXPECT_EQ(get(ds, 0, kNext | kKeys, "").found, "c")
      << "a deleted position continues from its neighbours";
  ASSERT_EQ(del(ds, "c"), 0);
  EXPECT_EQ(get(ds, 0, kPrev | kKeys, "").found, "a");
}

// The failed equal search leaves key 1's position on the value Lee with no record. Once LEE (k2)
// and lee (k1) exist, a current read finds the one with the smaller primary key, k1, with its
// value as stored, and the next step gives k2.
TEST_F(GetRecordTest, CurrentOfABareSecondaryValueFindsItsFirstRecord) {
  const int16_t ds = make(10, kPeopleLayout);
  EXPECT_EQ(get(ds, 1, ORD_GET_EQUAL | kKeys, "Lee").code, ORD_NOT_FOUND);
  Person lee2("LEE", 1, "x"), lee1("lee", 2, "y"), other("Leeds", 3, "z");
  ASSERT_EQ(put(ds, "k3", other), 0);
  EXPECT_EQ(get(ds, 1, ORD_GET_CURRENT | kKeys, "").code, ORD_NOT_FOUND)
      << "Leeds holds Lee only as a prefix";
  ASSERT_EQ(put(ds, "k2", lee2), 0);
  ASSERT_EQ(put(ds, "k1", lee1), 0);
  const GetResult r = get(ds, 1, ORD_GET_CURRENT | kKeys, "");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.found, "lee");
  EXPECT_EQ(r.primary, "k1");
  EXPECT_EQ(get(ds, 1, kNext | kKeys, "").primary, "k2");
}

// Steps on keys 0, 1 and 3 are interleaved, and each keeps its own position. Names come out
// sorted, and the city walk (kiev, lima, oslo, rome) yields primaries 4, 3, 1 and 2.
TEST_F(GetRecordTest, PositionsOfDifferentKeysAreIndependent) {
  const int16_t ds = make(10, kPeopleLayout);
  const struct {
    const char* key;
    const char* name;
    const char* city;
  } rows[] = {{"1", "delta", "oslo"},
              {"2", "alpha", "rome"},
              {"3", "charlie", "lima"},
              {"4", "bravo", "kiev"}};
  for (const auto& row : rows) {
    Person p(row.name, 0, row.city);
    ASSERT_EQ(put(ds, row.key, p), 0);
  }
  Keys primaries, names, cities;
  for (int i = 0; i < 4; ++i) {
    primaries.push_back(get(ds, 0, kNext | kKeys, "").found);
    names.push_back(get(ds, 1, kNext | kKeys, "").found);
    cities.push_back(get(ds, 3, kNext | kKeys, "").primary);
  }
  EXPECT_EQ(primaries, (Keys{"1", "2", "3", "4"}));
  EXPECT_EQ(names, (Keys{"alpha", "bravo", "charlie", "delta"}));
  EXPECT_EQ(cities, (Keys{"4", "3", "1", "2"}));
  for (int16_t key_number : {0, 1, 3}) {
    EXPECT_EQ(get(ds, key_number, kNext | kKeys, "").code, ORD_NOT_FOUND);
  }
  EXPECT_EQ(get(ds, 2, kNext | kKeys, "").code, ORD_BAD_PARAMETER_VALUE)
      << "field 2 is no key";
}

// A step that fails to load a page returns the engine's code and leaves the
// key's position where it was (not after the last or before the first key).
TEST_F(GetRecordTest, FailedPageLoadStopsTheSearchAndKeepsThePosition) {
  // 120 keys, k100 to k219, so that the keys spread over several pages; the close and reopen make
  // later reads start from the files.
  Keys keys;
  for (int i = 100; i < 220; ++i) keys.push_back("k" + std::to_string(i));
  int16_t ds = people(keys);
  ASSERT_EQ(close(ds), 0);
  ASSERT_EQ(open(ds), 0);
  // The primary keys lie on the last pages, the name keys on the first.
  ASSERT_EQ(get(ds, 0, ORD_GET_EQUAL | kKeys, "k150").code, 0);
  ASSERT_EQ(get(ds, 1, ORD_GET_EQUAL | kKeys, "Nk120").code, 0);
  // Every read below must reach the disk for the hook to fail it.
  cold_cache(ds);
  // Arms a failure of ORDX_OP_LREAD for the call that follows, and resets it right after, so the
  // checks that follow read normally.
  OrdxHookFail(ORDX_OP_LREAD, 1, 1, 5);
  const GetResult previous = get(ds, 0, kPrev, "");
  OrdxHookReset();
  EXPECT_EQ(previous.code, ORD_DISK_ERROR);
  EXPECT_EQ(previous.found, "?");
  ASSERT_EQ(get(ds, 1, ORD_GET_EQUAL | kKeys, "Nk121").code, 0);
  cold_cache(ds);
  OrdxHookFail(ORDX_OP_LREAD, 1, 1, 5);
  const GetResult next = get(ds, 0, kNext, "");
  OrdxHookReset();
  EXPECT_EQ(next.code, ORD_DISK_ERROR);
  // k149, rather than k150 or an end, shows that both failed steps left key 0 on k150.
  EXPECT_EQ(get(ds, 0, kPrev, "").found, "k149") << "the position stayed";
  ASSERT_EQ(get(ds, 0, ORD_GET_EQUAL | kKeys, "k150").code, 0);
  cold_cache(ds);
  OrdxHookFail(ORDX_OP_LREAD, 1, 1, 5);
  const GetResult equal = get(ds, 1, ORD_GET_EQUAL | kKeys, "Nk200");
  OrdxHookReset();
  EXPECT_EQ(equal.code, ORD_DISK_ERROR);
  EXPECT_EQ(get(ds, 1, ORD_GET_CURRENT | kKeys, "").primary, "k200")
      << "an equal search moves the position to its key in any case";
}

// Gets of every mode, including one whose condition fails, must leave the files byte for byte as
// the flush left them, and a second flush must find nothing to write.
TEST_F(GetRecordTest, ReadingWritesNothingToTheFiles) {
  const int16_t ds = people({"a", "b", "c", "d"});
  ASSERT_EQ(flush(ds), 0);
  const Bytes before = disk_image();
  Person p;
  EXPECT_EQ(get(ds, 0, ORD_GET_EQUAL, "c", &p).code, 0);
  EXPECT_EQ(get(ds, 1, kNext, "", &p).code, 0);
  EXPECT_EQ(get(ds, 3, kPrev | ORD_IF_LESS, "Cz", &p).code, ORD_NOT_FOUND);
  EXPECT_EQ(get(ds, 0, ORD_GET_CURRENT, "", &p).code, 0);
  EXPECT_EQ(disk_image(), before);
  ASSERT_EQ(flush(ds), 0);
  EXPECT_EQ(disk_image(), before) << "and left nothing dirty to write";
}

}  // namespace
}  // namespace recmgr::records::testing
