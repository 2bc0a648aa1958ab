// tests/recmgr/check/pending_log_test.cc - a dataset a process left open
// is read, with its log's calls applied in memory, as the next open will
// leave it: the check finds it sound, the reader sees every call, and no
// file changes. A log the files refuse is left out.
#include "recmgr/check/pending_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "recmgr/check/check_dataset.h"
#include "recmgr/check/dataset_reader.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::check {
namespace {

using records::testing::Bytes;
using records::testing::kPeopleLayout;
using records::testing::Person;
using records::testing::RecordsTest;

class PendingLogTest : public RecordsTest {
 protected:
  // A dataset whose process put `count` records after its last flush and
  // ended without a close: they are in the log only.
  void crash_with_puts(int count) {
    ASSERT_EQ(create(10, kPeopleLayout), ORD_OK);
    ASSERT_EQ(ordx_test::run_in_child([&] {
                int16_t ds = 0;
                if (open(ds) != ORD_OK) return 1;
                for (int i = 0; i < count; ++i) {
                  const std::string key = "k" + std::to_string(100 + i);
                  Person p("n" + std::to_string(i), 1, "c");
                  if (put(ds, key, p) != ORD_OK) return 2;
                }
                return 0;  // ends without a close
              }),
              0);
    ASSERT_TRUE(exists(file('J')));
  }

  DatasetFiles files(bool with_log) const {
    DatasetFiles f = dataset_files(file('D'));
    if (with_log) f.journal = file('J');
    return f;
  }

  // The record count of the header the reader sees.
  static uint32_t record_count(const DatasetReader& reader) {
    return format::load_u32(reader.map_file(), format::kRecordCountOffset);
  }

  std::vector<Bytes> on_disk() const {
    return {read_file(file('D')), read_file(file('F')), read_file(file('M')),
            read_file(file('J'))};
  }
};

TEST_F(PendingLogTest, ACrashedDatasetReadsAsTheNextOpenLeavesIt) {
  crash_with_puts(300);  // past a page: splits and growth in the log
  const std::vector<Bytes> before = on_disk();
  {
    const DatasetReader without(files(false));
    EXPECT_EQ(record_count(without), 0u) << "the files alone";
    const DatasetReader with(files(true));
    EXPECT_EQ(record_count(with), 300u);
    EXPECT_TRUE(with.failures().empty());
  }
  EXPECT_TRUE(check_dataset(files(true)).empty());
  EXPECT_EQ(on_disk(), before) << "nothing written";

  // The open writes what the reader saw.
  int16_t ds = 0;
  ASSERT_EQ(open(ds), ORD_OK);
  ASSERT_EQ(close(ds), ORD_OK);
  const DatasetReader after(files(false));
  EXPECT_EQ(record_count(after), 300u);
  EXPECT_EQ(after.map_file().size(),
            DatasetReader(files(true)).map_file().size());
}

TEST_F(PendingLogTest, ALogOfOtherFilesIsLeftOut) {
  crash_with_puts(20);
  // The files went on past the state the log starts from.
  Bytes map = read_file(file('M'));
  (void)format::store_u32(map, format::kModificationCountOffset, 12345);
  std::filesystem::remove(file('M'));
  write_file(file('M'), map);
  ReadFile data, index, map_file;
  bool missing = false;
  ASSERT_TRUE(data.open(file('D'), missing));
  ASSERT_TRUE(index.open(file('F'), missing));
  ASSERT_TRUE(map_file.open(file('M'), missing));
  const PendingLog pending =
      apply_pending_log(file('J'), data, index, map_file);
  EXPECT_FALSE(pending.applied);
  EXPECT_EQ(pending.verdict, format::LogVerdict::kOlderThanFiles);
  EXPECT_EQ(pending.records, 20u);
  EXPECT_EQ(map_file.length(), map.size()) << "the files as they are";
}

}  // namespace
}  // namespace recmgr::check
