// Tests of the Windows file functions: create, open, seek, read, write and
// close of 16-bit handles, zero-byte writes, position limits and OpenFile's
// parse-only and open styles.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/file_fixture.h"

namespace {

using ordx_test::error_of;

class Files : public ordx_test::FileTest {};

// A file of `n` bytes whose byte i is i mod 251.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
  return s;
}

TEST_F(Files, HandlesAreNonZeroAndDistinct) {
  const std::string name = path("h.dat");
  const HFILE first = _lcreat(name.c_str(), 0);
  ASSERT_GT(first, 0);
  std::set<HFILE> seen{first};
  std::vector<HFILE> more;
  for (int i = 0; i < 8; ++i) {
    const HFILE h = _lopen(name.c_str(), OF_READ | OF_SHARE_DENY_NONE);
    ASSERT_GT(h, 0);
    EXPECT_LE(h, 32767);
    EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " given twice";
    more.push_back(h);
  }
  // A closed value is not handed out again at once.
  EXPECT_EQ(_lclose(more.back()), 0);
  const HFILE again = _lopen(name.c_str(), OF_READ | OF_SHARE_DENY_NONE);
  EXPECT_NE(again, more.back());
  more.back() = again;
  for (HFILE h : more) EXPECT_EQ(_lclose(h), 0);
  EXPECT_EQ(_lclose(first), 0);
}

TEST_F(Files, TableIsSafeFromSeveralThreads) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string name = path("t" + std::to_string(t));
      const std::string mine(64, static_cast<char>('a' + t));
      for (int round = 0; round < kRounds; ++round) {
        const HFILE h = _lcreat(name.c_str(), 0);
        char back[64] = {};
        const bool ok = h > 0 && _lwrite(h, mine.data(), 64) == 64 &&
                        _llseek(h, 0, 0) == 0 && _lread(h, back, 64) == 64 &&
                        std::string(back, 64) == mine;
        if (!ok) ++failures[t];
        if (h > 0 && _lclose(h) != 0) ++failures[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
}

TEST_F(Files, WriteSeekReadRoundTrip) {
  const std::string data = pattern(1000);
  const HFILE h = _lcreat(path("a.dat").c_str(), 0);
  ASSERT_GT(h, 0);
  EXPECT_EQ(_lwrite(h, data.data(), 1000), 1000);
  EXPECT_EQ(_llseek(h, 0, 1), 1000);
  EXPECT_EQ(_llseek(h, 100, 0), 100);
  char buf[50];
  EXPECT_EQ(_lread(h, buf, sizeof buf), sizeof buf);
  EXPECT_EQ(std::string(buf, sizeof buf), data.substr(100, 50));
  EXPECT_EQ(_llseek(h, -10, 1), 140);
  EXPECT_EQ(_llseek(h, -1, 2), 999);
  EXPECT_EQ(_lread(h, buf, 10), 1);
  EXPECT_EQ(buf[0], data[999]);
  EXPECT_EQ(_lread(h, buf, 10), 0) << "a read at the end returns 0";
  EXPECT_EQ(_lclose(h), 0);
  EXPECT_EQ(read_text("a.dat"), data);
}

TEST_F(Files, ReadPastEndReturnsShortCount) {
  write_text("short.dat", pattern(200));
  const HFILE h = _lopen(path("short.dat").c_str(), OF_READ);
  ASSERT_GT(h, 0);
  char buf[300];
  EXPECT_EQ(_lread(h, buf, 300), 200);
  EXPECT_EQ(std::string(buf, 200), pattern(200));
  EXPECT_EQ(_llseek(h, 150, 0), 150);
  EXPECT_EQ(_lread(h, buf, 300), 50);
  EXPECT_EQ(_lclose(h), 0);
}

TEST_F(Files, LargestTransfersComplete) {
  const std::string data = pattern(65534);
  const HFILE h = _lcreat(path("big.dat").c_str(), 0);
  ASSERT_GT(h, 0);
  EXPECT_EQ(_lwrite(h, data.data(), 65534), 65534);
  EXPECT_EQ(_llseek(h, 0, 0), 0);
  std::string back(65534, '\0');
  EXPECT_EQ(_lread(h, back.data(), 65534), 65534);
  EXPECT_EQ(back, data);
  EXPECT_EQ(_lclose(h), 0);
}

TEST_F(Files, ZeroByteWriteSetsLengthToPosition) {
  struct Case {
    int32_t position;
    int64_t length;
    const char* note;
  };
  const Case cases[] = {
      {40, 40, "shorter: cut at the position"},
      {0, 0, "at 0: empty"},
      {100, 100, "at the end: unchanged"},
      {5000, 5000, "past the end: longer, zero-filled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    write_text("z.dat", pattern(100));
    const HFILE h = _lopen(path("z.dat").c_str(), OF_READWRITE);
    ASSERT_GT(h, 0);
    EXPECT_EQ(_llseek(h, c.position, 0), c.position);
    EXPECT_EQ(_lwrite(h, nullptr, 0), 0);
    EXPECT_EQ(_llseek(h, 0, 1), c.position) << "the position stays";
    EXPECT_EQ(_lclose(h), 0);
    EXPECT_EQ(file_size("z.dat"), c.length);
    const std::string bytes = read_text("z.dat");
    const size_t kept = std::min<size_t>(100, c.length);
    EXPECT_EQ(bytes.substr(0, kept), pattern(100).substr(0, kept));
    EXPECT_EQ(bytes.find_first_not_of('\0', kept), std::string::npos);
  }
}

TEST_F(Files, SeekOutsidePositionRangeFailsAndKeepsPosition) {
  write_text("s.dat", pattern(10));
  const HFILE h = _lopen(path("s.dat").c_str(), OF_READWRITE);
  ASSERT_GT(h, 0);
  ASSERT_EQ(_llseek(h, 4, 0), 4);
  struct Case {
    int32_t offset;
    int origin;
    const char* note;
  };
  const Case refused[] = {
      {-1, 0, "below 0 from the start"},
      {-5, 1, "below 0 from the position"},
      {-11, 2, "below 0 from the end"},
      {INT32_MAX, 1, "above 0x7FFFFFFF from the position"},
      {INT32_MAX - 5, 2, "above 0x7FFFFFFF from the end"},
      {0, 3, "unknown origin"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(error_of([&] { EXPECT_EQ(_llseek(h, c.offset, c.origin), -1); }),
              DOS_ERROR_GEN_FAILURE);
    EXPECT_EQ(_llseek(h, 0, 1), 4);
  }
  EXPECT_EQ(_llseek(h, INT32_MAX, 0), INT32_MAX) << "the highest position";
  EXPECT_EQ(error_of([&] { EXPECT_EQ(_lwrite(h, "x", 1), 0xFFFF); }),
            DOS_ERROR_GEN_FAILURE)
      << "a write may not carry the position past 0x7FFFFFFF";
  EXPECT_EQ(_lclose(h), 0);
  EXPECT_EQ(file_size("s.dat"), 10);
}

TEST_F(Files, TransfersAgainstHandleAccessAreRefused) {
  write_text("r.dat", pattern(10));
  const HFILE ro = _lopen(path("r.dat").c_str(), OF_READ | OF_SHARE_DENY_NONE);
  ASSERT_GT(ro, 0);
  EXPECT_EQ(error_of([&] { EXPECT_EQ(_lwrite(ro, "abc", 3), 0xFFFF); }),
            DOS_ERROR_ACCESS_DENIED);
  EXPECT_EQ(error_of([&] { EXPECT_EQ(_lwrite(ro, nullptr, 0), 0xFFFF); }),
            DOS_ERROR_ACCESS_DENIED)
      << "a read-only handle cannot set the length";
  EXPECT_EQ(_lclose(ro), 0);
  const HFILE wo = _lopen(path("r.dat").c_str(), 1);
  ASSERT_GT(wo, 0);
  char buf[4];
  EXPECT_EQ(error_of([&] { EXPECT_EQ(_lread(wo, buf, 4), 0xFFFF); }),
            DOS_ERROR_ACCESS_DENIED);
  EXPECT_EQ(_lclose(wo), 0);
  EXPECT_EQ(read_text("r.dat"), pattern(10));
}

TEST_F(Files, UnknownHandlesAreRefusedWithInvalidHandle) {
  const HFILE h = _lcreat(path("c.dat").c_str(), 0);
  ASSERT_GT(h, 0);
  ASSERT_EQ(_lclose(h), 0);
  const HFILE bad[] = {0, -1, h, 32767, 32768, 70000};
  char buf[4] = {};
  for (HFILE b : bad) {
    SCOPED_TRACE(b);
    EXPECT_EQ(error_of([&] { EXPECT_EQ(_lread(b, buf, 4), 0xFFFF); }),
              DOS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(error_of([&] { EXPECT_EQ(_lwrite(b, buf, 4), 0xFFFF); }),
              DOS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(error_of([&] { EXPECT_EQ(_llseek(b, 0, 0), -1); }),
              DOS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(error_of([&] { EXPECT_EQ(_lclose(b), HFILE_ERROR); }),
              DOS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosLockRegion(b, 0, 1, 0), DOS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(error_of([&] { EXPECT_EQ(DosIsHandleRemote(b), -1); }),
              DOS_ERROR_INVALID_HANDLE);
  }
}

TEST_F(Files, CreateTruncatesAnUnheldFile) {
  write_text("t.dat", pattern(500));
  const HFILE h = _lcreat(path("t.dat").c_str(), 0);
  ASSERT_GT(h, 0);
  EXPECT_EQ(file_size("t.dat"), 0);
  EXPECT_EQ(_lwrite(h, "new", 3), 3);
  EXPECT_EQ(_lclose(h), 0);
  EXPECT_EQ(read_text("t.dat"), "new");
}

TEST_F(Files, UnsupportedModesAndArgumentsAreRefused) {
  write_text("m.dat", "x");
  const std::string p = path("m.dat");
  const int modes[] = {3, 0x22, 0x32, 0x52, 0x1000, 0x4012};
  for (int mode : modes) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(error_of([&] { EXPECT_EQ(_lopen(p.c_str(), mode), -1); }),
              DOS_ERROR_GEN_FAILURE);
  }
  EXPECT_EQ(error_of([&] { EXPECT_EQ(_lcreat(p.c_str(), 1), -1); }),
            DOS_ERROR_GEN_FAILURE);
  EXPECT_EQ(read_text("m.dat"), "x") << "a refused create truncates nothing";
}

// Whether the descriptor behind the only open file named `target` is
// close-on-exec; -1 when no descriptor of this process names it.
int close_on_exec_of(const std::string& target) {
  std::unique_ptr<DIR, int (*)(DIR*)> fds(opendir("/proc/self/fd"), closedir);
  if (!fds) return -1;
  while (const dirent* e = readdir(fds.get())) {
    char link[PATH_MAX];
    const std::string entry = std::string("/proc/self/fd/") + e->d_name;
    const ssize_t n = readlink(entry.c_str(), link, sizeof link - 1);
    if (n <= 0 || std::string(link, n) != target) continue;
    const int flags = fcntl(std::atoi(e->d_name), F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) != 0 ? 1 : 0;
  }
  return -1;
}

TEST_F(Files, DescriptorsAreCloseOnExec) {
  const HFILE created = _lcreat(path("e1.dat").c_str(), 0);
  ASSERT_GT(created, 0);
  EXPECT_EQ(close_on_exec_of(path("e1.dat")), 1);
  EXPECT_EQ(_lclose(created), 0);
  const HFILE opened = _lopen(path("e1.dat").c_str(), 0x12);
  ASSERT_GT(opened, 0);
  EXPECT_EQ(close_on_exec_of(path("e1.dat")), 1);
  EXPECT_EQ(_lclose(opened), 0);
  EXPECT_EQ(close_on_exec_of(path("e1.dat")), -1) << "closed for real";
}

TEST_F(Files, DirectoryCannotBeOpenedAsFile) {
  std::filesystem::create_directory(path("sub"));
  const int modes[] = {0, 0x40, 2, 0x12};
  for (int mode : modes) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(
        error_of([&] { EXPECT_EQ(_lopen(path("sub").c_str(), mode), -1); }),
        DOS_ERROR_ACCESS_DENIED);
  }
  EXPECT_EQ(error_of([&] { EXPECT_EQ(_lcreat(path("sub").c_str(), 0), -1); }),
            DOS_ERROR_ACCESS_DENIED);
}

// OpenFile in parse-only style, run from the test's directory.
class ParsePath : public ordx_test::FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    char old[PATH_MAX];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    old_cwd_ = old;
    ASSERT_EQ(chdir(dir().c_str()), 0);
    char now[PATH_MAX];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    cwd_ = now;
    of_ = std::make_unique<OFSTRUCT>();
  }
  void TearDown() override {
    EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
    FileTest::TearDown();
  }

  std::string old_cwd_;
  std::string cwd_;
  std::unique_ptr<OFSTRUCT> of_;
};

TEST_F(ParsePath, RelativeNameJoinsCurrentDirectoryKeepingCase) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"data.odx", cwd_ + "/data.odx"},
      {"MixedCase.Odx", cwd_ + "/MixedCase.Odx"},
      {"sub/Dir/x.D", cwd_ + "/sub/Dir/x.D"},
      {"/Abs/Path.X", "/Abs/Path.X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memset(of_.get(), 0x5A, sizeof *of_);
    EXPECT_EQ(OpenFile(c.name.c_str(), of_.get(), OF_PARSE), 0);
    EXPECT_EQ(std::string(of_->szPathName), c.expected);
    EXPECT_FALSE(exists(c.name)) << "parse only touches nothing";
  }
}

TEST_F(ParsePath, OverLongResultIsRefusedNotCut) {
  // cwd + "/" + name is exactly ORDX_PATH_MAX - 1 characters: it fits.
  const size_t fit = ORDX_PATH_MAX - 1 - cwd_.size() - 1;
  const std::string longest(fit, 'n');
  ASSERT_EQ(OpenFile(longest.c_str(), of_.get(), OF_PARSE), 0);
  EXPECT_EQ(strlen(of_->szPathName), size_t{ORDX_PATH_MAX - 1});
  const std::string over(fit + 1, 'n');
  EXPECT_EQ(error_of([&] {
              EXPECT_EQ(OpenFile(over.c_str(), of_.get(), OF_PARSE), -1);
            }),
            DOS_ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(of_->szPathName[0], '\0') << "nothing of a refused name is kept";
  const std::string abs_over = "/" + std::string(ORDX_PATH_MAX - 1, 'a');
  EXPECT_EQ(OpenFile(abs_over.c_str(), of_.get(), OF_PARSE), -1);
  EXPECT_EQ(of_->szPathName[0], '\0');
}

TEST_F(ParsePath, EmptyNameGivesNoPath) {
  EXPECT_EQ(OpenFile("", of_.get(), OF_PARSE), -1);
  EXPECT_EQ(of_->szPathName[0], '\0');
}

TEST_F(ParsePath, OpenStyleFillsFullPathAndOpens) {
  write_text("Open.Me", "hello");
  const HFILE h = OpenFile("Open.Me", of_.get(), 0x40);
  ASSERT_GT(h, 0);
  EXPECT_EQ(std::string(of_->szPathName), cwd_ + "/Open.Me");
  char buf[5];
  EXPECT_EQ(_lread(h, buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(_lwrite(h, "x", 1), 0xFFFF) << "0x40 is read only";
  EXPECT_EQ(_lclose(h), 0);
  EXPECT_EQ(OpenFile("Missing", of_.get(), 0x12), -1);
  EXPECT_EQ(of_->nErrCode, DOS_ERROR_FILE_NOT_FOUND);
}

}  // namespace
