// tests/recmgr/compact/compact_test.cc - ODXCOMPACT: a compacted dataset
// keeps everything a host sees at its page size or another, takes much
// less room, has room again when it was full, refuses what it must
// without changing anything, and leaves no half-made swap behind: an open
// ignores new files without a swap record, drops a record cut short and
// finishes a committed swap.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "include/ordxmgr.h"
#include "platform/dos.h"
#include "platform/test_hooks.h"
#include "recmgr/format/swap_format.h"
#include "tests/recmgr/compact/compact_fixture.h"

namespace recmgr::compact::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(CompactTest, KeepsEverythingAHostSeesAtItsOwnAndOtherPageSizes) {
  struct Case {
    int32_t created;
    int32_t asked;  // 0 keeps the page size
    uint16_t expected;
  };
  const Case cases[] = {{2048, 0, 2048},
                        {2048, 32768, 32768},
                        {32768, 1024, 1024},
                        {1024, 4096, 4096}};
  for (const Case& c : cases) {
    const std::string name =
        "ds" + std::to_string(c.created) + "-" + std::to_string(c.asked);
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(make_filled(c.created, 500, 7, name));
    const Content before = content(name);
    ASSERT_EQ(before.pageSize, c.created);
    ASSERT_GT(before.byCity.size(), 100u);

    ASSERT_EQ(compact(c.asked, name), ORD_OK);
    EXPECT_EQ(swap_files(name), "") << "nothing of the swap is left";
    EXPECT_FALSE(exists(file('L', name)));
    EXPECT_EQ(page_size_on_disk(name), c.expected);
    EXPECT_EQ(check(name), "");

    Content after = content(name);
    EXPECT_EQ(after.pageSize, c.expected);
    after.pageSize = before.pageSize;
    EXPECT_EQ(after.records, before.records);
    EXPECT_EQ(after.byName, before.byName);
    EXPECT_EQ(after.byCity, before.byCity);
    EXPECT_EQ(after.notes, before.notes);
    EXPECT_EQ(after, before);

    // Found by a secondary key, and the dataset goes on working.
    int16_t ds = 0;
    ASSERT_EQ(open(ds, name), ORD_OK);
    RowVar v;
    const GetResult found = get(ds, 3, ORD_GET_EQUAL, "Riga", &v);
    ASSERT_EQ(found.code, ORD_OK);
    EXPECT_EQ(v.row(), before.records.at(found.primary));
    EXPECT_EQ(v.row().city, "Riga");
    std::mt19937 rng(3);
    v.set(row_for(900001, rng));
    EXPECT_EQ(put(ds, "new key", v), ORD_OK);
    EXPECT_EQ(del(ds, before.records.begin()->first), ORD_OK);
    ASSERT_EQ(close(ds), ORD_OK);
    EXPECT_EQ(check(name), "");
  }
}

TEST_F(CompactTest, RandomOrderPutsTakeAtMost65PercentAfterwards) {
  ASSERT_EQ(create_paged(2048), ORD_OK);
  int16_t ds = 0;
  ASSERT_EQ(open(ds), ORD_OK);
  // Records of about 100 bytes as stored: a name, an age, a city and a
  // text of 60 to 80 bytes.
  std::vector<int> order(4000);
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = static_cast<int>(i);
  }
  std::mt19937 rng(2024);
  std::shuffle(order.begin(), order.end(), rng);
  RowVar v;
  for (const int n : order) {
    Row row = row_for(n, rng);
    row.text.assign(60 + rng() % 21, 't');
    v.set(row);
    ASSERT_EQ(put(ds, key_for(n), v), ORD_OK);
  }
  ASSERT_EQ(close(ds), ORD_OK);
  const Content before = content();
  const int64_t bytes_before = dataset_bytes();

  ASSERT_EQ(compact(0), ORD_OK);
  const int64_t bytes_after = dataset_bytes();
  const double ratio =
      static_cast<double>(bytes_after) / static_cast<double>(bytes_before);
  std::cout << "[ sizes    ] 4000 records in random order, 2048-byte pages: "
            << bytes_before << " bytes before, " << bytes_after
            << " after, ratio " << ratio << "\n";
  RecordProperty("bytes_before", std::to_string(bytes_before));
  RecordProperty("bytes_after", std::to_string(bytes_after));
  EXPECT_LE(bytes_after * 100, bytes_before * 65);
  EXPECT_EQ(content(), before);
  EXPECT_EQ(check(), "");
}

TEST_F(CompactTest, AFullDatasetHasRoomForMoreRecordsAfterCompaction) {
  ASSERT_EQ(create_paged(1024), ORD_OK);
  int16_t ds = 0;
  ASSERT_EQ(open(ds), ORD_OK);
  std::vector<int> order(40000);
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = static_cast<int>(i);
  }
  std::mt19937 rng(99);
  std::shuffle(order.begin(), order.end(), rng);
  RowVar v;
  // No secondary key: the puts fill the pages sooner.
  v.set({"", 1, "", std::string(300, 'f')});
  std::size_t stored = 0;
  int refusal = ORD_OK;
  for (; stored < order.size(); ++stored) {
    refusal = put(ds, key_for(order[stored]), v);
    if (refusal != ORD_OK) break;
  }
  // Every page slot in use: the put that needs a page is refused.
  ASSERT_EQ(refusal, ORD_DISK_FULL) << "after " << stored << " records";
  ASSERT_EQ(close(ds), ORD_OK);
  const auto pages_in_use = [this] {
    return format::load_u16(read_file(file('M')), format::kPageCountOffset);
  };
  const uint16_t full = pages_in_use();

  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(compact(0), ORD_OK);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
          .count();
  const uint16_t compacted = pages_in_use();
  std::cout << "[ full     ] " << stored << " records of 300 bytes filled "
            << full << " pages of 1024 bytes; compacted in " << seconds
            << " s: " << compacted << " pages\n";
  EXPECT_LT(compacted * 10, full * 8);
  EXPECT_EQ(check(), "");
  // The refused record goes in now, and many more.
  ASSERT_EQ(open(ds), ORD_OK);
  std::size_t more = 0;
  for (std::size_t i = stored; i < order.size(); ++i, ++more) {
    if (put(ds, key_for(order[i]), v) != ORD_OK) break;
  }
  EXPECT_GE(more, stored / 10) << "of " << stored << " records";
  ASSERT_EQ(close(ds), ORD_OK);
  EXPECT_EQ(check(), "");
  EXPECT_EQ(content().records.size(), stored + more);
}

// 2,000 records of 9,000 bytes fit 32768-byte pages easily but need more
// than 16,379 pages of 1024 bytes: the compaction runs out of page slots
// part way and leaves the dataset as it was.
TEST_F(CompactTest, ADatasetTooLargeForTheNewPageSizeStaysAsItWas) {
  ASSERT_EQ(create_paged(32768), ORD_OK);
  int16_t ds = 0;
  ASSERT_EQ(open(ds), ORD_OK);
  RowVar v;
  for (int n = 0; n < 2000; ++n) {
    v.set({"", 1, "", std::string(9000, static_cast<char>('a' + n % 26))});
    ASSERT_EQ(put(ds, key_for(n), v), ORD_OK);
  }
  ASSERT_EQ(close(ds), ORD_OK);
  const Bytes files = disk_image();
  EXPECT_EQ(compact(1024), ORD_DISK_FULL);
  EXPECT_EQ(disk_image(), files);
  EXPECT_EQ(swap_files(), "") << "the new files are deleted again";
  EXPECT_FALSE(exists(file('L')));
  EXPECT_EQ(compact(4096), ORD_OK) << "a page size it fits";
  EXPECT_EQ(content().records.size(), 2000u);
  EXPECT_EQ(check(), "");
}

TEST_F(CompactTest, ALogACrashLeftIsReplayedBeforeTheCopy) {
  ASSERT_NO_FATAL_FAILURE(make_filled(2048, 200, 5));
  // A process puts more records and ends without a close: they are in
  // the log only.
  ASSERT_EQ(ordx_test::run_in_child([&] {
              int16_t ds = 0;
              if (open(ds) != ORD_OK) return 1;
              RowVar v;
              std::mt19937 rng(1);
              for (int n = 1000; n < 1100; ++n) {
                v.set(row_for(n, rng));
                if (put(ds, key_for(n), v) != ORD_OK) return 2;
              }
              return 0;
            }),
            0);
  ASSERT_TRUE(exists(file('J')));
  ASSERT_EQ(compact(4096), ORD_OK);
  EXPECT_FALSE(exists(file('J')));
  EXPECT_EQ(check(), "");
  const Content after = content();
  EXPECT_EQ(after.records.count(key_for(1050)), 1u);
  EXPECT_EQ(after.recordCount, static_cast<int32_t>(after.records.size()));
}

// What a refused compaction must leave: the dataset's files as they were
// and nothing of a swap.
class CompactRefusalTest : public CompactTest {
 protected:
  void SetUp() override {
    CompactTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(make_filled(2048, 120, 11));
    before_ = disk_image();
  }
  void expect_untouched() {
    EXPECT_EQ(disk_image(), before_) << "the dataset's files changed";
    EXPECT_EQ(swap_files(), "");
    EXPECT_FALSE(exists(file('L')));
  }
  Bytes before_;
};

TEST_F(CompactRefusalTest, BadArgumentsAndAMissingDatasetChangeNothing) {
  for (const int32_t size : {-2048, 1, 512, 1000, 3000, 32769, 65536}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(compact(size), ORD_BAD_PARAMETER_VALUE);
  }
  const HostText p(base());
  EXPECT_EQ(ODXCOMPACT(p.get(), nullptr), ORD_BAD_PARAMETER_VALUE);
  EXPECT_EQ(compact(0, "none"), ORD_DOS_ERROR);
  EXPECT_FALSE(exists(file('D', "none")));
  EXPECT_EQ(swap_files("none"), "");
  expect_untouched();
}

TEST_F(CompactRefusalTest, ADatasetOpenElsewhereIsBusy) {
  int16_t ds = 0;
  ASSERT_EQ(open(ds), ORD_OK);
  EXPECT_EQ(compact(0), ORD_ACCESS_DENIED) << "open in this process";
  ASSERT_EQ(close(ds), ORD_OK);
  // Another program holds the lock file, as its open does.
  const int fd = ::open(file('L').c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(compact(0), ORD_ACCESS_DENIED) << "held by another program";
  ::close(fd);
  fs::remove(file('L'));
  expect_untouched();
  EXPECT_EQ(compact(0), ORD_OK) << "free once the holder lets go";
}

// A symbolic link at a name a compaction writes is never followed, and
// one at a file of the dataset is not replaced.
TEST_F(CompactRefusalTest, SymbolicLinksAreNeverFollowedOrReplaced) {
  const std::string target = write_text("target", "not to be touched");
  struct Case {
    std::string link;
    std::string to;
    int16_t diagnostic;  // of the open the compaction begins with; 0: none
  };
  const Case cases[] = {
      {new_file('D'), target, 0},
      {new_file('F'), target, 0},
      {new_file('M'), path("dangling"), 0},
      {swap_record(), target, ORD_DIAG_SWAP_LINKED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    fs::create_symlink(c.to, c.link);
    EXPECT_EQ(compact(0), ORD_DOS_ERROR);
    EXPECT_TRUE(fs::is_symlink(c.link)) << "the link is left alone";
    EXPECT_EQ(read_text("target"), "not to be touched");
    EXPECT_FALSE(exists("dangling"));
    EXPECT_EQ(disk_image(), before_);
    if (c.diagnostic != 0) {
      int16_t ds = 0;
      EXPECT_EQ(open(ds), ORD_DOS_ERROR);
      const int16_t none = 0;
      int16_t word = 0;
      EXPECT_EQ(ODXEXTENDEDERROR(&none, &word), ORD_OK);
      EXPECT_EQ(word, c.diagnostic);
    }
    fs::remove(c.link);
  }
  // A file of the dataset that is a link would be replaced, not the file
  // it leads to: refused.
  fs::rename(file('F'), path("elsewhere.OXF"));
  fs::create_symlink(path("elsewhere.OXF"), file('F'));
  EXPECT_EQ(compact(0), ORD_DOS_ERROR);
  EXPECT_TRUE(fs::is_symlink(file('F')));
  fs::remove(file('F'));
  fs::rename(path("elsewhere.OXF"), file('F'));
  expect_untouched();
  EXPECT_EQ(compact(0), ORD_OK);
}

// The swap as an open finds it after a crash at each stage.
class SwapAtOpenTest : public CompactTest {
 protected:
  void SetUp() override {
    CompactTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(make_filled(2048, 300, 13));
    before_ = content();
    old_files_ = disk_image();
  }

  // A compaction to 4096-byte pages that stops after its swap record is
  // on the disk, at the second rename: the data file is the new one, the
  // first-key and map files the old ones.
  void committed_but_cut_short() {
    OrdxHookFail(ORDX_OP_RENAME, 2, 1, DOS_ERROR_ACCESS_DENIED);
    EXPECT_EQ(compact(4096), ORD_DOS_ERROR);
    OrdxHookReset();
    ASSERT_EQ(swap_files(), "FMC");
    ASSERT_NE(disk_image(), old_files_);
  }

  Content before_;
  Bytes old_files_;
};

TEST_F(SwapAtOpenTest, NewFilesWithoutARecordAreIgnoredThenRemoved) {
  for (const char letter : {'D', 'F', 'M'}) {
    write_text(new_file(letter), std::string(100, letter));
  }
  EXPECT_EQ(content(), before_);
  EXPECT_EQ(swap_files(), "DFM") << "an open leaves them";
  EXPECT_EQ(compact(0), ORD_OK);
  EXPECT_EQ(swap_files(), "");
  EXPECT_EQ(content(), before_);
}

TEST_F(SwapAtOpenTest, ARecordCutShortCommitsNothing) {
  std::array<uint8_t, format::kSwapRecordSize> whole{};
  ASSERT_TRUE(format::encode_swap_record({100, 100, 100}, whole));
  for (const char letter : {'D', 'F', 'M'}) {
    write_text(new_file(letter), std::string(100, letter));
  }
  write_file(swap_record(), Bytes(whole.begin(), whole.begin() + 13));
  EXPECT_EQ(content(), before_);
  EXPECT_EQ(disk_image(), old_files_);
  EXPECT_EQ(swap_files(), "") << "the record and its new files are gone";
}

TEST_F(SwapAtOpenTest, ACommittedSwapIsFinishedByTheNextOpen) {
  ASSERT_NO_FATAL_FAILURE(committed_but_cut_short());
  Content after = content();
  EXPECT_EQ(swap_files(), "");
  EXPECT_EQ(after.pageSize, 4096);
  EXPECT_EQ(page_size_on_disk(), 4096);
  after.pageSize = before_.pageSize;
  EXPECT_EQ(after, before_);
  EXPECT_EQ(check(), "");
}

TEST_F(SwapAtOpenTest, ANewFileOfAnotherLengthIsRefusedWithNothingChanged) {
  ASSERT_NO_FATAL_FAILURE(committed_but_cut_short());
  const Bytes map = read_file(new_file('M'));
  Bytes longer = map;
  longer.push_back(0);
  write_file(new_file('M'), longer);
  const Bytes files = disk_image();
  int16_t ds = 0;
  EXPECT_EQ(open(ds), ORD_BAD_FILE);
  const int16_t none = 0;
  int16_t word = 0;
  EXPECT_EQ(ODXEXTENDEDERROR(&none, &word), ORD_OK);
  EXPECT_EQ(word, ORD_DIAG_SWAP_MISMATCH);
  EXPECT_EQ(disk_image(), files);
  EXPECT_EQ(swap_files(), "FMC");
  write_file(new_file('M'), map);
  Content after = content();
  after.pageSize = before_.pageSize;
  EXPECT_EQ(after, before_);
}

TEST_F(SwapAtOpenTest, KillAndCreateRemoveWhatASwapLeft) {
  ASSERT_NO_FATAL_FAILURE(committed_but_cut_short());
  const HostText p(base());
  EXPECT_EQ(ODXKILL(p.get()), ORD_OK);
  EXPECT_EQ(swap_files(), "");
  EXPECT_TRUE(fs::is_empty(dir())) << "nothing of the dataset is left";

  // Files a former dataset's swap left meet a create of the same name.
  std::array<uint8_t, format::kSwapRecordSize> whole{};
  ASSERT_TRUE(format::encode_swap_record({2048, 100, 1072}, whole));
  write_file(swap_record(), Bytes(whole.begin(), whole.end()));
  write_text(new_file('D'), std::string(2048, 'D'));
  ASSERT_EQ(create_paged(2048), ORD_OK);
  EXPECT_EQ(swap_files(), "");
  EXPECT_TRUE(content().records.empty());
  EXPECT_EQ(check(), "");
}

}  // namespace
}  // namespace recmgr::compact::testing
