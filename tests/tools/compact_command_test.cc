// Tests of `ordx compact`: it rewrites a dataset filled in random order
// with its pages full, prints its bytes before and after and their ratio
// and exits 0; --page-size changes the page size; a missing dataset, a
// size not offered, a dataset open elsewhere and a symbolic link where the
// new files go are refused with a message and their exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace tools::testing {
namespace {

namespace fs = std::filesystem;

class CompactCommandTest : public ToolTest {
 protected:
  // A dataset of 1500 records of about 100 bytes, with a secondary key,
  // imported in random key order.
  void SetUp() override {
    ToolTest::SetUp();
    ASSERT_EQ(ordx({"create", dataset(), "--layout", "X12$,$"}).status, 0);
    std::vector<int> order(1500);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(8));
    std::string csv;
    for (const int n : order) {
      csv += "key" + std::to_string(100000 + n) + ",city" +
             std::to_string(n % 17) + "," + std::string(80, 'a' + n % 26) +
             "\n";
    }
    const ToolRun r = ordx({"import", dataset(), write_text("in.csv", csv)});
    ASSERT_EQ(r.status, 0) << r;
  }

  uint64_t bytes_on_disk() const {
    uint64_t total = 0;
    for (const char letter : {'D', 'F', 'M'}) {
      total += fs::file_size(file(letter));
    }
    return total;
  }
};

TEST_F(CompactCommandTest, PrintsTheBytesBeforeAndAfterAndKeepsTheRecords) {
  const ToolRun exported = ordx({"export", dataset()});
  ASSERT_EQ(exported.status, 0) << exported;
  const ToolRun by_city = ordx({"list", dataset(), "--key-number", "1"});
  ASSERT_EQ(by_city.status, 0) << by_city;
  const uint64_t before = bytes_on_disk();

  const ToolRun r = ordx({"compact", dataset()});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err, "");
  const uint64_t after = bytes_on_disk();
  EXPECT_LT(after * 100, before * 65);
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%.3f",
                static_cast<double>(after) / static_cast<double>(before));
  EXPECT_EQ(lines_of(r.out),
            (std::vector<std::string>{"bytes before\t" + std::to_string(before),
                                      "bytes after\t" + std::to_string(after),
                                      std::string("ratio\t") + ratio}));

  EXPECT_EQ(ordx({"export", dataset()}).out, exported.out);
  EXPECT_EQ(ordx({"list", dataset(), "--key-number", "1"}).out, by_city.out);
  const ToolRun check = ordx({"check", dataset()});
  EXPECT_EQ(check.status, 0) << check;
}

TEST_F(CompactCommandTest, PageSizeChangesThePagesAndRefusesSizesNotOffered) {
  const ToolRun r = ordx({"compact", dataset(), "--page-size", "1024"});
  ASSERT_EQ(r.status, 0) << r;
  const ToolRun stat = ordx({"stat", dataset()});
  EXPECT_NE(stat.out.find("page size\t1024\n"), std::string::npos) << stat;
  for (const char* size : {"512", "3000", "65536", "-1"}) {
    SCOPED_TRACE(size);
    const ToolRun refused = ordx({"compact", dataset(), "--page-size", size});
    EXPECT_EQ(refused.status, 2) << refused;
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("a page size is a power of two from 1024 to "
                               "32768"),
              std::string::npos)
        << refused;
  }
}

TEST_F(CompactCommandTest, FailuresSayWhyWithTheirExitStatus) {
  const ToolRun missing = ordx({"compact", dataset("none")});
  EXPECT_EQ(missing.status, 3) << missing;
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("there is no dataset there"), std::string::npos)
      << missing;

  const int held =
      ::open(file('L').c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const ToolRun busy = ordx({"compact", dataset()});
  fs::remove(file('L'));
  ::close(held);
  EXPECT_EQ(busy.status, 4) << busy;
  EXPECT_NE(busy.err.find("is open in another program"), std::string::npos)
      << busy;

  fs::create_symlink(path("elsewhere"), dataset() + ".NXD");
  const ToolRun linked = ordx({"compact", dataset()});
  EXPECT_EQ(linked.status, 3) << linked;
  EXPECT_NE(linked.err.find("symbolic link"), std::string::npos) << linked;
  EXPECT_FALSE(exists("elsewhere"));
  fs::remove(dataset() + ".NXD");
  EXPECT_EQ(ordx({"compact", dataset()}).status, 0);
}

// A swap record left beside a dataset: check reads the files as they
// stand and says so; recover opens the dataset, which drops a record cut
// short.
TEST_F(CompactCommandTest, CheckNotesASwapRecordThatAnOpenThenSettles) {
  write_text(file('C'), "cut short");
  const ToolRun check = ordx({"check", dataset()});
  EXPECT_EQ(check.status, 0) << check;
  EXPECT_EQ(check.out, "sound\n");
  EXPECT_NE(check.err.find("a compaction left its swap record " + file('C')),
            std::string::npos)
      << check;
  const ToolRun recover = ordx({"recover", dataset()});
  EXPECT_EQ(recover.status, 0) << recover;
  EXPECT_FALSE(exists(file('C')));
  EXPECT_EQ(ordx({"check", dataset()}).err, "");
}

}  // namespace
}  // namespace tools::testing
