// tests/recmgr/check/record_scan_test.cc - records gathered straight from
// data pages: fragments joined by key and number whatever the page order,
// a page that does not walk leaves the records it held part of broken, and
// of two copies of a fragment the page written last gives it.
#include "recmgr/check/record_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recmgr/check/layout_note.h"
#include "recmgr/format/page_format.h"
#include "tests/recmgr/support/dataset_fixture.h"

namespace recmgr::engine {
namespace {

using testing::Bytes;
using testing::EntryPlan;
using testing::PagePlan;
using testing::pattern;

constexpr uint16_t kPageSize = 1024;

// A page of the data file and the stamp it was written with.
struct StampedPage {
  PagePlan page;
  uint32_t stamp = 1;
};

struct Gathered {
  std::vector<std::string> records;  // "key=N bytes", or "key broken"
  std::vector<uint32_t> unreadable;
};

class RecordScanTest : public ordx_test::ScratchTest {
 protected:
  RecordScanTest() : ScratchTest(ordx_test::LeakCheck::kOff) {}

  check::RecordScan scan(const std::vector<StampedPage>& pages,
                         uint32_t garbled = 0) {
    Bytes data;
    for (const StampedPage& p : pages) {
      const Bytes image = testing::page_image_of(p.page, kPageSize, p.stamp);
      data.insert(data.end(), image.begin(), image.end());
    }
    if (garbled != 0) {
      data[(garbled - 1) * kPageSize + format::kUsedLengthOffset] ^= 0x33;
    }
    write_file("ds.OXD", data);
    check::ReadFile file;
    bool missing = false;
    EXPECT_TRUE(file.open(path("ds.OXD"), missing));
    return check::scan_records(file, kPageSize,
                               static_cast<uint32_t>(pages.size()));
  }
};

std::string text_of(const std::vector<uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

TEST_F(RecordScanTest, FragmentsJoinAcrossPagesInAnyPageOrder) {
  const Bytes first = pattern(300, 1);
  const Bytes middle = pattern(300, 2);
  const Bytes last = pattern(100, 3);
  // The record's last fragment stands on a page before its first.
  const auto result = scan({
      {PagePlan{{{"cherry", -3, last}, {"date", -1, {'D'}}}}},
      {PagePlan{
          {{"apple", -1, {'A'}}, {"cherry", 1, first}, {"cherry", 2, middle}}}},
  });
  ASSERT_EQ(result.records.size(), 3u);
  EXPECT_TRUE(result.broken.empty());
  EXPECT_TRUE(result.unreadable.empty());
  EXPECT_EQ(text_of(result.records[0].key), "apple");
  EXPECT_EQ(text_of(result.records[1].key), "cherry");
  Bytes joined = first;
  joined.insert(joined.end(), middle.begin(), middle.end());
  joined.insert(joined.end(), last.begin(), last.end());
  EXPECT_EQ(result.records[1].data, joined);
  EXPECT_EQ(result.records[1].first.page, 2u);
  EXPECT_EQ(result.records[1].first.entry, 2u);
  EXPECT_EQ(text_of(result.records[2].key), "date");
}

TEST_F(RecordScanTest, APageThatDoesNotWalkBreaksTheRecordsItHeldPartOf) {
  const auto result = scan(
      {
          {PagePlan{{{"apple", -1, {'A'}}, {"cherry", 1, pattern(300, 1)}}}},
          {PagePlan{{{"cherry", -2, pattern(50, 2)}, {"date", -1, {'D'}}}}},
          {PagePlan{{{"fig", -1, {'F'}}}}},
      },
      2);
  ASSERT_EQ(result.unreadable.size(), 1u);
  EXPECT_EQ(result.unreadable[0].page, 2u);
  ASSERT_EQ(result.records.size(), 2u);
  EXPECT_EQ(text_of(result.records[0].key), "apple");
  EXPECT_EQ(text_of(result.records[1].key), "fig");
  ASSERT_EQ(result.broken.size(), 1u);
  EXPECT_EQ(text_of(result.broken[0].key), "cherry");
  EXPECT_EQ(result.broken[0].why, "fragments found: 1");
}

TEST_F(RecordScanTest, OfTwoCopiesThePageWrittenLastGivesTheRecord) {
  const struct {
    const char* name;
    std::vector<StampedPage> pages;
    const char* key;
    Bytes data;
  } cases[] = {
      {"newer copy on the later page",
       {{PagePlan{{{"apple", -1, {'1'}}}}, 3},
        {PagePlan{{{"apple", -1, {'2'}}}}, 8}},
       "apple",
       {'2'}},
      {"newer copy on the earlier page, key in another letter case",
       {{PagePlan{{{"APPLE", -1, {'2'}}}}, 9},
        {PagePlan{{{"apple", -1, {'1'}}}}, 4}},
       "APPLE",
       {'2'}},
      {"an older record of one fragment beside a newer one of two",
       {{PagePlan{{{"pear", -1, {'1'}}}}, 2},
        {PagePlan{{{"pear", 1, {'a'}}, {"pear", -2, {'b'}}}}, 6}},
       "pear",
       {'a', 'b'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = scan(c.pages);
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_TRUE(result.broken.empty());
    EXPECT_EQ(text_of(result.records[0].key), c.key);
    EXPECT_EQ(result.records[0].data, c.data);
  }
}

// The layout note read field by field and records taken apart by it as the
// record manager decodes them.
TEST(LayoutNoteTest, RecordsSplitAsTheDecoderReadsThem) {
  const std::string note_text = "13,X6$,%,x$*3";
  check::LayoutNote note;
  ASSERT_EQ(check::read_layout_note(
                {reinterpret_cast<const uint8_t*>(note_text.data()),
                 note_text.size()},
                note),
            "");
  EXPECT_EQ(check::primary_key_length(note), 10u);
  ASSERT_EQ(note.fields.size(), 3u);
  EXPECT_EQ(note.fields[0].keyLength, 6u);
  EXPECT_EQ(note.fields[1].keyLength, 0u);
  EXPECT_EQ(note.fields[2].keyLength, 3u);
  const struct {
    Bytes data;
    std::size_t values;  // fields read when it splits
    const char* fault;   // part of the reason when it does not
  } cases[] = {
      {{2, 0, 'a', 'b', 7, 0, 1, 0, 'z'}, 3, nullptr},
      {{2, 0, 'a', 'b'}, 1, nullptr},  // ends after a field
      {{}, 0, nullptr},
      {{2, 0, 'a', 'b', 7}, 0, "field 2 runs past"},
      {{9, 0, 'a', 'b'}, 0, "field 1 holds 9 bytes"},
      {{0, 0, 7, 0, 4, 0, 'w', 'x', 'y', 'z'}, 0, "more than its 3"},
  };
  for (const auto& c : cases) {
    std::vector<std::span<const uint8_t>> values;
    const std::string why = check::split_record(c.data, note.fields, values);
    if (c.fault == nullptr) {
      EXPECT_EQ(why, "");
      EXPECT_EQ(values.size(), c.values);
    } else {
      EXPECT_NE(why.find(c.fault), std::string::npos) << why;
    }
  }
}

}  // namespace
}  // namespace recmgr::engine
