// tests/recmgr/records/page_size_test.cc - ODXCREATEEX: datasets created
// at every page size a create offers work as any other, sizes that are not
// offered are refused without a file made, and ODXCREATE still gives 2048.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "include/ordxmgr.h"
#include "recmgr/format/header_format.h"
#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::records::testing {
namespace {

class PageSizeTest : public RecordsTest {
 protected:
  // The numbers are taken by value so that their addresses can be passed, because ODXCREATEEX
  // takes them by reference.
  int create_paged(int32_t page_size, int16_t key_length,
                   const std::string& layout,
                   const std::string& name = "ds") const {
    const HostText p(base(name));
    const HostText l(layout);
    return ODXCREATEEX(p.get(), &key_length, l.get(), &page_size);
  }

  // The record stored under the n-th key: its length varies, and every
  // 50th record is long enough to take many fragments at any page size.
  static std::string value_for(int n) {
    // For example, n = 100 gives 40100 bytes, and n = 7 gives 27 bytes of 'h'.
    const std::size_t length = n % 50 == 0 ? 40000 + n : 20 + n % 300;
    return std::string(length, static_cast<char>('a' + n % 26));
  }
  static std::string key_for(int n) { return "key-" + std::to_string(n); }
};

TEST_F(PageSizeTest, EveryOfferedPageSizeStoresReadsAndChecksSound) {
  constexpr int kRecords = 400;
  for (const int32_t page_size : {1024, 2048, 8192, 32768}) {
    SCOPED_TRACE(page_size);
    const std::string name = "ds" + std::to_string(page_size);
    // A key length of 252 with a one-string layout, so that a 252-byte key can also be stored
    // below.
    ASSERT_EQ(create_paged(page_size, 252, "$", name), 0);
    // The map file's header has to hold the page size that was asked for.
    EXPECT_EQ(
        format::load_u16(read_file(file('M', name)), format::kPageSizeOffset),
        page_size);
    int16_t ds = 0;
    ASSERT_EQ(open(ds, name), 0);
    RecordVar v(4, {0});
    for (int n = 0; n < kRecords; ++n) {
      v.set_string(0, value_for(n));
      ASSERT_EQ(put(ds, key_for(n), v), 0) << n;
    }
    v.set_string(0, "longest key");
    const std::string longest_key(252, 'k');
    ASSERT_EQ(put(ds, longest_key, v), 0);
    ASSERT_EQ(close(ds), 0);
    EXPECT_EQ(check(name), "");

    ASSERT_EQ(open(ds, name), 0);
    ASSERT_EQ(flush(ds), 0);
    // The 400 numbered records plus the one under the longest key make 401.
    EXPECT_EQ(header_u32(format::kRecordCountOffset, name), kRecords + 1u);
    RecordVar got(4, {0});
    // Every seventh key is read back, which includes the multiple-of-50 records at n = 0, 350, and
    // so on.
    for (int n = 0; n < kRecords; n += 7) {
      ASSERT_EQ(get(ds, 0, ORD_GET_EQUAL, key_for(n), &got).code, 0) << n;
      EXPECT_EQ(got.string_at(0), value_for(n)) << n;
    }
    ASSERT_EQ(get(ds, 0, ORD_GET_EQUAL, longest_key, &got).code, 0);
    EXPECT_EQ(index_of(ds, 0).size(), kRecords + 1u);
    ASSERT_EQ(close(ds), 0);
  }
}

TEST_F(PageSizeTest, SizesNotOfferedAreRefusedAndMakeNoFile) {
  for (const int32_t page_size :
       {0, -2048, 512, 1000, 1536, 3000, 32769, 65536}) {
    SCOPED_TRACE(page_size);
    EXPECT_EQ(create_paged(page_size, 10, "$"), ORD_BAD_PARAMETER_VALUE);
    EXPECT_FALSE(std::filesystem::exists(file('D')));
    EXPECT_FALSE(std::filesystem::exists(file('M')));
    EXPECT_FALSE(std::filesystem::exists(file('L')));
  }
  int16_t key_length = 10;
  const HostText p(base());
  const HostText l("$");
  // A null page size is refused in the same way.
  EXPECT_EQ(ODXCREATEEX(p.get(), &key_length, l.get(), nullptr),
            ORD_BAD_PARAMETER_VALUE);
  EXPECT_FALSE(std::filesystem::exists(file('D')));
}

// ODXCREATE has to produce byte-for-byte the D, F and M files of ODXCREATEEX at 2048, so 2048 is
// its page size.
TEST_F(PageSizeTest, CreateGivesTheSameFilesAsCreateExAt2048) {
  ASSERT_EQ(create(12, "$,%", "plain"), 0);
  ASSERT_EQ(create_paged(2048, 12, "$,%", "paged"), 0);
  for (const char letter : {'D', 'F', 'M'}) {
    SCOPED_TRACE(letter);
    EXPECT_EQ(read_file(file(letter, "plain")),
              read_file(file(letter, "paged")));
  }
}

}  // namespace
}  // namespace recmgr::records::testing
