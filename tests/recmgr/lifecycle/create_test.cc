// tests/recmgr/lifecycle/create_test.cc - creating datasets: the files
// of a new dataset byte by byte, and every refusal of a create with what it
// leaves on disk.
#include "recmgr/lifecycle/create.h"

#include <gtest/gtest.h>

#include <string>

#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "recmgr/check/check_dataset.h"
#include "recmgr/files/byte_order.h"
#include "recmgr/exports/frame_lock.h"
#include "tests/recmgr/lifecycle/lifecycle_fixture.h"

namespace recmgr::lifecycle {
namespace {

using testing::Bytes;
using testing::HostText;
using testing::LifecycleTest;

class CreateTest : public LifecycleTest {};

// The map file of a new dataset with key length 10 and layout "X10$,%",
// written from the header table: offset, then the bytes stored there.
Bytes expected_map_file() {
  Bytes map(1072, 0);
  const std::string signature = "ORDEX20";  // at 0, with its NUL
  std::copy(signature.begin(), signature.end(), map.begin());
  map[12] = 0x00, map[13] = 0x08;  // pageSize 2048
  map[14] = 1;                     // pageCount 1
  map[20] = 0x2C, map[21] = 0x04;  // mapOffset 1068
  map[28] = 25;                    // keySlotSize 13 -> 25
  map[30] = 1;                     // initialPages
  map[32] = 1;                     // growthPages
  map[40] = 16;                    // notesUsed 15 + 1
  map[42] = 0xF4, map[43] = 0x03;  // notesCapacity 1012
  // The notes at 44: the layout note, then zeros.
  const Bytes note = {4,   0x04, 0x0F, 0x0E, 0x17, 9,   '1', '3',
                      ',', 'X',  '1',  '0',  '$',  ',', '%'};
  std::copy(note.begin(), note.end(), map.begin() + 44);
  map[1068] = 1;  // the page map: page 1
  return map;
}

TEST_F(CreateTest, NewDatasetHoldsExactlyTheFormatsBytes) {
  ASSERT_EQ(create(10, "X10$,%"), ORD_OK);
  Bytes data(2048, 0);
  data[2] = 10;  // used length of a page without entries
  EXPECT_EQ(read_file(file('D')), data);
  EXPECT_EQ(read_file(file('F')), Bytes(25, 0));  // one slot of keySlotSize
  EXPECT_EQ(read_file(file('M')), expected_map_file());
  EXPECT_FALSE(exists(file('L')));
  EXPECT_TRUE(check::check_dataset(check::dataset_files(file('D'))).empty());
}

TEST_F(CreateTest, NameWithExtensionMakesTheSameFiles) {
  ASSERT_EQ(create(base() + ".DAT", 10, "%"), ORD_OK);
  EXPECT_EQ(files_present(), "DFM");
  EXPECT_EQ(create(base(), 10, "%"), ORD_ALREADY_EXISTS);
}

TEST_F(CreateTest, KeyLengthOutsideOneTo255CreatesNothing) {
  for (int16_t length : {0, 256, -1}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(create(length, "%"), ORD_BAD_PARAMETER_VALUE);
    EXPECT_EQ(files_present(), "");
  }
  const HostText path(base());
  const HostText layout("%");
  EXPECT_EQ(ODXCREATE(path.get(), nullptr, layout.get()),
            ORD_BAD_PARAMETER_VALUE);
}

TEST_F(CreateTest, OverAnExistingDataFileLeavesEveryFileAlone) {
  ASSERT_EQ(create(10, "%"), ORD_OK);
  const Bytes data = read_file(file('D'));
  const Bytes index = read_file(file('F'));
  const Bytes map = read_file(file('M'));
  EXPECT_EQ(create(20, "X5$"), ORD_ALREADY_EXISTS);
  EXPECT_EQ(read_file(file('D')), data);
  EXPECT_EQ(read_file(file('F')), index);
  EXPECT_EQ(read_file(file('M')), map);
  EXPECT_FALSE(exists(file('L')));
}

TEST_F(CreateTest, RefusedLayoutLeavesNoFiles) {
  struct Case {
    std::string layout;
    const char* note;
  };
  const Case cases[] = {
      {"", "empty"},
      {"X$", "key without length"},
      {"%;$", "semicolon"},
      {std::string(251, '%'), "longer than 250"},
      {std::string("%\0%", 3), "00h inside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(create(10, c.layout), ORD_BAD_FORMAT);
    EXPECT_EQ(files_present(), "");
  }
  // No layout string at all is an empty layout.
  const HostText path(base());
  const int16_t length = 10;
  EXPECT_EQ(ODXCREATE(path.get(), &length, 0), ORD_BAD_FORMAT);
  EXPECT_EQ(files_present(), "");
}

TEST_F(CreateTest, LongestLayoutIsAccepted) {
  EXPECT_EQ(create(10, std::string(250, '%')), ORD_OK);
  EXPECT_EQ(files_present(), "DFM");
}

TEST_F(CreateTest, KeySlotSizeIsCappedThenRaisedByTheLayout) {
  {
    exports::FrameLock lock;
    const std::string name = base("capped");
    ASSERT_EQ(create_dataset_files(name, 2048, 254, 1, 1), 0);
    EXPECT_EQ(files::load_u16(read_file(file('M', "capped")), 28), 255);
    EXPECT_EQ(read_file(file('F', "capped")).size(), 255u);
    std::filesystem::remove(file('L', "capped"));
  }
  ASSERT_EQ(create(254, "%"), ORD_OK);
  EXPECT_EQ(files::load_u16(read_file(file('M')), 28), 257);       // K + 2
  ASSERT_EQ(create(base("keyed"), 254, "$,X2$"), ORD_BAD_FORMAT);  // S 259
  EXPECT_EQ(files_present("keyed"), "");
}

TEST_F(CreateTest, NotEnoughFreeSpaceGivesDiskFullAndLeavesNothing) {
  // 2048 x 7 + 1 x (10 + 4) bytes are needed.
  OrdxHookSetFreeSpace(1, 14350 - 1);
  EXPECT_EQ(create(10, "%"), ORD_DISK_FULL);
  EXPECT_EQ(files_present(), "");
  OrdxHookSetFreeSpace(1, 14350);
  EXPECT_EQ(create(10, "%"), ORD_OK);
}

TEST_F(CreateTest, FailedWritesRemoveTheNewFiles) {
  struct Case {
    uint32_t write;  // which _lwrite fails
    int code;
    const char* note;
  };
  const Case cases[] = {
      {1, ORD_DISK_ERROR, "the first-key slot"},
      {2, ORD_DISK_FULL, "the data page"},
      {3, ORD_DISK_FULL, "the header"},
      {4, ORD_DISK_FULL, "the page map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    OrdxHookFail(ORDX_OP_LWRITE, c.write, 0, 5);
    EXPECT_EQ(create(10, "%"), c.code);
    EXPECT_EQ(files_present(), "");
    OrdxHookReset();
  }
}

TEST_F(CreateTest, OutOfFileHandlesBecomes18) {
  OrdxHookFail(ORDX_OP_LCREAT, 2, 0, 4);  // the lock file, then the data file
  EXPECT_EQ(create(10, "%"), ORD_OUT_OF_FILE_HANDLES);
  EXPECT_EQ(files_present(), "");
}

TEST_F(CreateTest, UnusablePathsAreDosErrors) {
  const int16_t length = 10;
  const HostText layout("%");
  EXPECT_EQ(ODXCREATE(0, &length, layout.get()), ORD_DOS_ERROR);
  EXPECT_EQ(create(std::string(""), 10, "%"), ORD_DOS_ERROR);
  EXPECT_EQ(create(dir().string() + "/", 10, "%"), ORD_DOS_ERROR);
  EXPECT_EQ(create(base() + std::string("\0x", 2), 10, "%"), ORD_DOS_ERROR);
  EXPECT_EQ(create(base() + std::string(5000, 'a'), 10, "%"), ORD_DOS_ERROR);
  EXPECT_EQ(create(dir().string() + "/missing/ds", 10, "%"), ORD_DOS_ERROR);
  OrdxHookFail(ORDX_OP_STR_CHARS, 1, 0, 8);
  EXPECT_EQ(create(10, "%"), ORD_DOS_ERROR);
  EXPECT_EQ(files_present(), "");
}

}  // namespace
}  // namespace recmgr::lifecycle
