// tests/recmgr/lifecycle/lock_file_link_test.cc - a dataset's lock file is
// never reached through a symbolic link: an open or a create that finds
// one at NAME.OXL refuses with 13 and open diagnostic 209, and leaves what
// it points to (or would point to) as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "include/ordxmgr.h"
#include "tests/recmgr/lifecycle/lifecycle_fixture.h"

namespace recmgr::lifecycle {
namespace {

using testing::LifecycleTest;

constexpr const char* kTargetText = "bytes of a file that is no lock file";

class LockFileLinkTest : public LifecycleTest {
 public:
  // Whether `p` is a symbolic link (never following it).
  static bool is_link(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }
};

TEST_F(LockFileLinkTest, LinkedLockFileIsRefusedAndWhatItNamesIsUntouched) {
  std::filesystem::create_directory(path("elsewhere"));
  int n = 0;
  for (const bool dangling : {false, true}) {
    for (const bool creating : {false, true}) {
      const std::string name = "ds" + std::to_string(++n);
      SCOPED_TRACE(std::string(dangling ? "dangling link" : "link to a file") +
                   (creating ? ", create" : ", open"));
      if (!creating) {
        ASSERT_EQ(create(base(name), 10, "X10$,%"), ORD_OK);
      }
      const std::string target = path("elsewhere/" + name);
      if (!dangling) write_text(target, kTargetText);
      const std::string lock = file('L', name);
      std::filesystem::create_symlink(target, lock);
      int16_t h = 0;
      const int rc =
          creating ? create(base(name), 10, "X10$,%") : open(base(name), h);
      EXPECT_EQ(rc, ORD_DOS_ERROR);
      EXPECT_EQ(diagnostic(), ORD_DIAG_LOCK_FILE_LINKED);
      EXPECT_EQ(h, 0);
      EXPECT_TRUE(is_link(lock)) << "the link is left where it was";
      if (dangling) {
        EXPECT_FALSE(exists(target)) << "nothing made where it points";
      } else {
        EXPECT_EQ(read_text(target), kTargetText);
      }
      EXPECT_EQ(exists(file('D', name)), !creating)
          << "an open keeps the dataset, a create makes none";
      EXPECT_EQ(OrdxOpenFiles(), live_at_setup().files) << "nothing held";
      // Without the link the same call goes through.
      std::filesystem::remove(lock);
      if (creating) {
        EXPECT_EQ(create(base(name), 10, "X10$,%"), ORD_OK);
      } else {
        ASSERT_EQ(open(base(name), h), ORD_OK);
        EXPECT_EQ(close(h), ORD_OK);
      }
      EXPECT_EQ(files_present(name), "DFM");
    }
  }
}

// A kill that finds a link at the lock file's name deletes nothing and
// leaves what it names alone.
TEST_F(LockFileLinkTest, KillRefusesALinkedLockFile) {
  ASSERT_EQ(create(base(), 10, "X10$,%"), ORD_OK);
  const std::string target = path("elsewhere.txt");
  write_text(target, kTargetText);
  std::filesystem::create_symlink(target, file('L'));
  EXPECT_EQ(kill(), ORD_DOS_ERROR);
  EXPECT_EQ(files_present("ds"), "DFML") << "the link among them";
  EXPECT_EQ(read_text(target), kTargetText);
  EXPECT_TRUE(is_link(file('L')));
  std::filesystem::remove(file('L'));
  EXPECT_EQ(kill(), ORD_OK);
  EXPECT_EQ(files_present("ds"), "");
}

}  // namespace
}  // namespace recmgr::lifecycle
