// Tests of ODXBOF and ODXEOF: a key's position before its first or after
// its last key, for the primary key and secondary keys, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::records::testing {
namespace {

// KEY_ONLY steps return keys without reading records.
constexpr int kNext = ORD_GET_NEXT | ORD_KEY_ONLY;
constexpr int kPrev = ORD_GET_PREVIOUS | ORD_KEY_ONLY;

class PositionsTest : public RecordsTest {
 protected:
  // Two rows share "adams", so secondary key 1 has equal values that are ordered by primary key;
  // as the tests read them, key 1 holds names and key 3 holds cities.
  int16_t people() {
    const int16_t ds = make(10, kPeopleLayout);
    const struct {
      const char* key;
      const char* name;
      const char* city;
    } rows[] = {{"k1", "moss", "paris"},
                {"k2", "adams", "rome"},
                {"k3", "zane", "lima"},
                {"k0", "adams", "oslo"}};
    for (const auto& row : rows) {
      Person p(row.name, 0, row.city);
      EXPECT_EQ(put(ds, row.key, p), 0);
    }
    return ds;
  }
};

TEST_F(PositionsTest, EndOfPrimaryKeyThenPreviousWalksBackwards) {
  const int16_t ds = people();
  ASSERT_EQ(eof(ds, 0), 0);
  // From the end, the previous key is the last one, k3; ODXEOF does not name a key itself.
  EXPECT_EQ(get(ds, 0, kPrev, "").found, "k3");
  EXPECT_EQ(get(ds, 0, kPrev, "").found, "k2");
  ASSERT_EQ(eof(ds, 0), 0);
  // Past the last key, next finds nothing; a second ODXEOF and then previous give k3 again.
  EXPECT_EQ(get(ds, 0, kNext, "").code, ORD_NOT_FOUND);
  EXPECT_EQ(get(ds, 0, kPrev, "").found, "k3");
}

TEST_F(PositionsTest, BeginningOfSecondaryKeyThenNextGivesSmallestValue) {
  const int16_t ds = people();
  ASSERT_EQ(bof(ds, 1), 0);
  GetResult r = get(ds, 1, kNext, "");
  EXPECT_EQ(r.found, "adams");
  // Between equal secondary values, k0 comes before k2.
  EXPECT_EQ(r.primary, "k0") << "the smallest primary key among equals";
  ASSERT_EQ(bof(ds, 1), 0);
  EXPECT_EQ(get(ds, 1, kPrev, "").code, ORD_NOT_FOUND);
  ASSERT_EQ(eof(ds, 3), 0);
  r = get(ds, 3, kPrev, "");
  EXPECT_EQ(r.found, "rome");
  EXPECT_EQ(r.primary, "k2");
  ASSERT_EQ(eof(ds, 3), 0);
  EXPECT_EQ(get(ds, 3, kNext, "").code, ORD_NOT_FOUND);
}

// Each key number keeps its own position: ODXEOF on keys 3 and 1 leaves key 0 just after k0, and
// ODXBOF on key 0 leaves key 1 at its end.
TEST_F(PositionsTest, OnlyTheNamedKeyMoves) {
  const int16_t ds = people();
  ASSERT_EQ(get(ds, 0, kNext, "").found, "k0");
  ASSERT_EQ(get(ds, 1, kNext, "").primary, "k0");
  ASSERT_EQ(eof(ds, 3), 0);
  ASSERT_EQ(eof(ds, 1), 0);
  EXPECT_EQ(get(ds, 0, kNext, "").found, "k1");
  ASSERT_EQ(bof(ds, 0), 0);
  EXPECT_EQ(get(ds, 1, kPrev, "").found, "zane");
  EXPECT_EQ(get(ds, 0, kNext, "").found, "k0");
}

TEST_F(PositionsTest, KeyNumbersWithoutKeyAreRefusedAndMoveNothing) {
  const int16_t ds = people();
  ASSERT_EQ(get(ds, 0, kNext, "").found, "k0");
  // Key 2 lies inside the range but has no key in the layout, so it is refused like the
  // out-of-range numbers.
  for (int16_t key_number : {256, -1, 2, 4, 157, 255, 32767, -32768}) {
    SCOPED_TRACE(key_number);
    EXPECT_EQ(bof(ds, key_number), ORD_BAD_PARAMETER_VALUE);
    EXPECT_EQ(eof(ds, key_number), ORD_BAD_PARAMETER_VALUE);
    EXPECT_EQ(get(ds, key_number, kNext, "").code, ORD_BAD_PARAMETER_VALUE);
  }
  // None of the refused calls moved key 0 from where it stood after k0.
  EXPECT_EQ(get(ds, 0, kNext, "").found, "k1");
}

// On an empty dataset both ends give ORD_NOT_FOUND, for the primary key and for each secondary
// key.
TEST_F(PositionsTest, EmptyDatasetHasNoKeyInEitherDirection) {
  const int16_t ds = make(10, kPeopleLayout);
  for (int16_t key_number : {0, 1, 3}) {
    SCOPED_TRACE(key_number);
    ASSERT_EQ(eof(ds, key_number), 0);
    EXPECT_EQ(get(ds, key_number, kPrev, "").code, ORD_NOT_FOUND);
    ASSERT_EQ(bof(ds, key_number), 0);
    EXPECT_EQ(get(ds, key_number, kNext, "").code, ORD_NOT_FOUND);
  }
}

TEST_F(PositionsTest, PositionsWriteNothingAndStartEmptyAfterOpen) {
  int16_t ds = people();
  ASSERT_EQ(eof(ds, 0), 0);
  ASSERT_EQ(close(ds), 0);
  ASSERT_EQ(open(ds), 0);
  // Taken after the reopen: the ODXEOF before the close is not kept, and moving positions then
  // flushing writes no byte.
  const Bytes before = disk_image();
  EXPECT_EQ(get(ds, 0, kPrev, "").code, ORD_NOT_FOUND)
      << "a position starts before the first key";
  ASSERT_EQ(eof(ds, 1), 0);
  ASSERT_EQ(bof(ds, 3), 0);
  ASSERT_EQ(flush(ds), 0);
  EXPECT_EQ(disk_image(), before);
}

}  // namespace
}  // namespace recmgr::records::testing
