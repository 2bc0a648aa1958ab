// tests/recmgr/lifecycle/log_link_test.cc - the log NAME.OXJ is never
// reached through a symbolic link: one planted while the dataset is open
// refuses the call that would make the log, one found by an open refuses
// the open, and what either points to is never touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "include/ordxmgr.h"
#include "recmgr/codes/open_diagnostic.h"
#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::lifecycle {
namespace {

namespace fs = std::filesystem;

using records::testing::Bytes;
using records::testing::kPeopleLayout;
using records::testing::Person;
using records::testing::RecordsTest;

class LogLinkTest : public RecordsTest {
 protected:
  // A file elsewhere that a link may point to, and its bytes.
  std::string target() const { return path("elsewhere.bin"); }
  const Bytes kTargetBytes = Bytes(40, 0x5C);
};

TEST_F(LogLinkTest, ALinkPlantedWhileOpenRefusesTheCallAndIsNotFollowed) {
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
    (void)ODXKILL(recmgr::testing::HostText(base()).get());
    fs::remove(target());
    if (!dangling) write_file(target(), kTargetBytes);
    const int16_t ds = make(10, kPeopleLayout);
    fs::create_symlink(target(), file('J'));
    Person ann("Ann", 30, "Rome");
    EXPECT_EQ(put(ds, "ann", ann), ORD_DOS_ERROR);
    EXPECT_EQ(get(ds, 0, ORD_GET_EQUAL, "ann").code, ORD_NOT_FOUND)
        << "the refused put changed nothing";
    EXPECT_EQ(exists(target()), !dangling) << "nothing made through it";
    if (!dangling) {
      EXPECT_EQ(read_file(target()), kTargetBytes);
    }
    fs::remove(file('J'));
    EXPECT_EQ(put(ds, "ann", ann), ORD_OK);
    EXPECT_EQ(close(ds), ORD_OK);
    EXPECT_EQ(check(), "");
  }
}

TEST_F(LogLinkTest, AnOpenRefusesALinkAtTheLogsName) {
  ASSERT_EQ(create(10, kPeopleLayout), ORD_OK);
  const Bytes map = read_file(file('M'));
  write_file(target(), kTargetBytes);
  fs::create_symlink(target(), file('J'));
  (void)codes::take_open_diagnostic();
  int16_t ds = 0;
  EXPECT_EQ(open(ds), ORD_DOS_ERROR);
  EXPECT_EQ(codes::take_open_diagnostic(), ORD_DIAG_LOG_LINKED);
  EXPECT_EQ(read_file(target()), kTargetBytes);
  EXPECT_EQ(read_file(file('M')), map);
  EXPECT_TRUE(fs::is_symlink(file('J'))) << "left for its owner to remove";
  fs::remove(file('J'));
  ASSERT_EQ(open(ds), ORD_OK);
  EXPECT_EQ(close(ds), ORD_OK);
}

}  // namespace
}  // namespace recmgr::lifecycle
