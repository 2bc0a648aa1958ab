// tests/recmgr/records/full_dataset_test.cc - a dataset whose page map has
// no slot left: the put that needs one more page is refused with 11 (its
// record needs it) or 348 (an index key of a secondary key needs it),
// changes nothing, and leaves ORD_DETAIL_DATASET_FULL for ODXEXTENDEDERROR;
// a full disk leaves ORD_DETAIL_DISK_FULL instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "recmgr/format/header_format.h"
#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::records::testing {
namespace {

// A secondary key of up to 12 bytes, then the record's bulk.
constexpr const char* kLayout = "X12$,$";
constexpr uint32_t kValueAt = 0;
constexpr uint32_t kBulkAt = 4;

class FullDatasetTest : public RecordsTest {
 protected:
  // A dataset of 1024-byte pages, the smallest: 16 MiB fills it.
  int create_small(const std::string& name = "ds") const {
    const HostText p(base(name));
    const HostText l(kLayout);
    int16_t key_length = 16;
    const int32_t page_size = 1024;
    return ODXCREATEEX(p.get(), &key_length, l.get(), &page_size);
  }

  // ODXEXTENDEDERROR of the dataset: its saved error word, then cleared.
  static int detail(int16_t ds) {
    int16_t word = -1;
    EXPECT_EQ(ODXEXTENDEDERROR(&ds, &word), ORD_OK);
    return word;
  }

  // The n-th record of the fill. Its keys come in a scrambled order, so
  // pages of primary keys are split in their middle and keep room; its
  // secondary values come in ascending order, so every page of the index
  // but the last is filled until the next index key no longer fits.
  // Keys and values are of one length, so no index key fits those pages.
  static std::string key_for(int n) {
    return numbered("key-", (n * 7919) % 1000000);
  }
  static std::string value_for(int n) { return numbered("v", n); }
  static std::string bulk_for(int n) {
    return std::string(150 + n % 100, static_cast<char>('a' + n % 26));
  }

  static int put_record(int16_t ds, const std::string& key,
                        const std::string& value, const std::string& bulk) {
    RecordVar v(8, {kValueAt, kBulkAt});
    v.set_string(kValueAt, value);
    v.set_string(kBulkAt, bulk);
    return put(ds, key, v);
  }

  // Puts the records of the fill until one is refused; returns how many
  // were stored and the refusal in `refusal`.
  static int fill(int16_t ds, int& refusal) {
    refusal = 0;
    int stored = 0;
    for (int n = 0; n < 200000 && refusal == 0; ++n) {
      refusal = put_record(ds, key_for(n), value_for(n), bulk_for(n));
      if (refusal == 0) ++stored;
    }
    return stored;
  }

 private:
  static std::string numbered(const char* prefix, int n) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "%s%06d", prefix, n);
    return text;
  }
};

TEST_F(FullDatasetTest, APutThatNeedsAPageOfAFullDatasetChangesNothing) {
  ASSERT_EQ(create_small(), 0);
  int16_t ds = 0;
  ASSERT_EQ(open(ds), 0);
  int refusal = 0;
  const int stored = fill(ds, refusal);
  // Whichever part of the put met the last slot first, the detail is the
  // same, reported once.
  ASSERT_TRUE(refusal == ORD_DISK_FULL ||
              refusal == ORDX_CODE_PUT_SECONDARY_FAILED)
      << refusal << " after " << stored << " records";
  EXPECT_EQ(detail(ds), ORD_DETAIL_DATASET_FULL);
  EXPECT_EQ(detail(ds), 0);
  ASSERT_EQ(flush(ds), 0);
  const auto map = read_file(file('M'));
  ASSERT_EQ(format::load_u16(map, format::kPageCountOffset) +
                format::load_u16(map, format::kFreePagesOffset),
            format::kMaxPageSlots);
  const Bytes full = disk_image();

  // Puts that need a page, tried beside one stored key after another until
  // one meets the wall where the case says: a record too long for any page
  // with room; a short record that fits beside the primary keys but whose
  // index key sorts first, into an index page that is full; and a replace,
  // which makes sure of a page for its record before deleting the old one.
  const struct {
    const char* what;
    int expected;
    const char* suffix;  // appended to the stored key: a new key
    std::string value;
    std::size_t bulk;
  } cases[] = {
      {"the record needs the page", ORD_DISK_FULL, "x", "", 5000},
      {"a secondary key needs the page", ORDX_CODE_PUT_SECONDARY_FAILED, "x",
       std::string(12, 'a'), 0},
      {"a replace by a shorter record", ORD_DISK_FULL, "", "v", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int found = -1;
    for (int n = 0; n < stored && found < 0; ++n) {
      const std::string key = key_for(n) + c.suffix;
      const int rc = put_record(ds, key, c.value, std::string(c.bulk, 'z'));
      ASSERT_TRUE(rc == ORD_DISK_FULL || rc == ORDX_CODE_PUT_SECONDARY_FAILED)
          << rc << " for " << key;
      ASSERT_EQ(detail(ds), ORD_DETAIL_DATASET_FULL) << key;
      if (rc == c.expected) found = n;
    }
    ASSERT_GE(found, 0) << "no put met the wall there";
    ASSERT_EQ(flush(ds), 0);
    EXPECT_EQ(disk_image(), full);
  }

  // Every put sets the word: a refusal of another kind leaves 0, even
  // after a full dataset's refusal nobody asked about.
  ASSERT_EQ(put_record(ds, "key-big", "", std::string(5000, 'z')),
            ORD_DISK_FULL);
  int16_t add = ORD_PUT_ADD;
  RecordVar again(8, {kValueAt, kBulkAt});
  {
    const HostText k(key_for(0));
    ASSERT_EQ(ODXPUT(&ds, k.get(), again.address(), &add),
              ORD_UPDATE_VIOLATION);
  }
  EXPECT_EQ(detail(ds), 0);

  EXPECT_EQ(record_count(ds), static_cast<uint32_t>(stored));
  EXPECT_EQ(index_of(ds, 0).size(), static_cast<std::size_t>(stored));
  EXPECT_EQ(index_of(ds, 1).size(), static_cast<std::size_t>(stored));
  RecordVar got(8, {kValueAt, kBulkAt});
  for (int n = 0; n < stored; ++n) {
    ASSERT_EQ(get(ds, 0, ORD_GET_EQUAL, key_for(n), &got).code, 0) << n;
    ASSERT_EQ(got.string_at(kValueAt), value_for(n)) << n;
    ASSERT_EQ(got.string_at(kBulkAt), bulk_for(n)) << n;
  }
  EXPECT_EQ(get(ds, 0, ORD_GET_EQUAL | ORD_KEY_ONLY, key_for(stored)).code,
            ORD_NOT_FOUND);
  EXPECT_EQ(get(ds, 0, ORD_GET_EQUAL | ORD_KEY_ONLY, key_for(0) + "x").code,
            ORD_NOT_FOUND);
  ASSERT_EQ(close(ds), 0);
  EXPECT_EQ(check(), "");
}

// A disk without room gives the same 11, at the growth's check of the free
// space as at the write-back's reservation, but its own detail; a put that
// succeeds sets the word back to 0, asked about or not.
TEST_F(FullDatasetTest, APutOnAFullDiskSaysTheDiskNotTheDatasetIsFull) {
  const struct {
    const char* what;
    void (*arm)();
    std::size_t bulk;
  } cases[] = {
      {"no free space for a growth", [] { OrdxHookSetFreeSpace(1, 0); }, 3000},
      {"no room reserved at the write-back",
       [] { OrdxHookFail(ORDX_OP_RESERVE_SPACE, 1, 1, 39); }, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string("ds") + std::to_string(c.bulk);
    ASSERT_EQ(create_small(name), 0);
    int16_t ds = 0;
    ASSERT_EQ(open(ds, name), 0);
    const std::string bulk(c.bulk, 'b');
    c.arm();
    ASSERT_EQ(put_record(ds, "k1", "v1", bulk), ORD_DISK_FULL);
    EXPECT_EQ(detail(ds), ORD_DETAIL_DISK_FULL);
    EXPECT_EQ(get(ds, 0, ORD_GET_EQUAL | ORD_KEY_ONLY, "k1").code,
              ORD_NOT_FOUND);
    ASSERT_EQ(put_record(ds, "k1", "v1", bulk), ORD_DISK_FULL);
    OrdxHookReset();
    ASSERT_EQ(put_record(ds, "k1", "v1", bulk), 0);
    EXPECT_EQ(detail(ds), 0);
    EXPECT_EQ(index_of(ds, 1), std::vector<std::string>({"v1/k1"}));
    ASSERT_EQ(close(ds), 0);
    EXPECT_EQ(check(name), "");
  }
}

}  // namespace
}  // namespace recmgr::records::testing
