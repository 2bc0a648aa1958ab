// tests/recmgr/lifecycle/create_test.cc - creating datasets: the files
// of a new dataset byte by byte, and every refusal of a create with what it
// leaves on disk.
#include "recmgr/lifecycle/create.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "recmgr/check/check_dataset.h"
#include "recmgr/exports/frame_lock.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/layout/record_fields.h"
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

// A layout is refused when no record variable of it could be held: its
// fields add up to more than the largest memory block. A `$*n` width is
// never cut to fit (`$*4294967297` is not `$*1`). ODXENCODE and ODXDECODE
// refuse the same layouts, before they look at the record: a null record
// gives 456 for a layout they take.
TEST_F(CreateTest, LayoutsWhoseRecordVariableCannotBeHeldAreRefused) {
  constexpr uint64_t kLargest = layout::kMaxRecordVariableBytes;
  const uint16_t largest = GlobalAlloc(GMEM_MOVEABLE, kLargest);
  EXPECT_NE(largest, 0) << "the limit is the platform's largest block";
  GlobalFree(largest);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, kLargest + 1), 0);
  const struct {
    const char* layout;
    bool taken;
  } cases[] = {
      {"$*1", true},
      {"$*65536", true},
      {"$*16777216", true},
      {"$*8388608,$*8388608", true},
      {"X10$,$*16777200,%", true},
      {"$*16777217", false},
      {"%,$*16777215", false},
      {"$*8388608,$*8388609", false},
      {"$*4294967295", false},
      {"$*4294967296", false},
      {"$*4294967297", false},
      {"$*99999999999999999999", false},
      {"X10$,$*4294967297,%", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    const std::string name = "w" + std::to_string(n++);
    EXPECT_EQ(create(base(name), 10, c.layout),
              c.taken ? ORD_OK : ORD_BAD_FORMAT);
    EXPECT_EQ(files_present(name), c.taken ? "DFM" : "");
    const int refused_or_no_record =
        c.taken ? ORDX_CODE_RECORD_ADDRESS_UNUSABLE : ORD_BAD_FORMAT;
    const HostText layout(c.layout);
    const HostText text("");
    EXPECT_EQ(ODXENCODE(nullptr, layout.get(), text.get()),
              refused_or_no_record);
    EXPECT_EQ(ODXDECODE(text.get(), layout.get(), nullptr),
              refused_or_no_record);
  }
  // The widest layout taken is a dataset like any other: a record of the
  // largest block goes in and comes back.
  int16_t h = 0;
  ASSERT_EQ(open(base("w2"), h), ORD_OK);
  const uint16_t block = GlobalAlloc(GMEM_MOVEABLE, kLargest);
  ASSERT_NE(block, 0);
  auto* record = static_cast<char*>(GlobalLock(block));
  std::fill(record, record + kLargest, ' ');
  std::copy_n("wide", 4, record);
  const HostText key("k");
  const int16_t mode = ORD_PUT_ANY;
  EXPECT_EQ(ODXPUT(&h, key.get(), record, &mode), ORD_OK);
  std::fill(record, record + kLargest, 'x');
  const int16_t zero = 0;
  const int16_t flags = ORD_GET_EQUAL;
  const HostText found("");
  const HostText primary("");
  EXPECT_EQ(
      ODXGET(&h, &zero, &flags, key.get(), found.get(), primary.get(), record),
      ORD_OK);
  EXPECT_EQ(std::string(record, 5), "wide ");
  EXPECT_EQ(record[kLargest - 1], ' ');
  GlobalUnlock(block);
  GlobalFree(block);
  EXPECT_EQ(close(h), ORD_OK);
}

// A change the platform reported, as the file observer saw it.
struct FileEvent {
  OrdxFileEventKind kind;
  std::filesystem::path path;
};

void record_event(void* context, const OrdxFileEvent* event) {
  static_cast<std::vector<FileEvent>*>(context)->push_back(
      {event->kind, std::filesystem::weakly_canonical(event->path)});
}

// When ODXCREATE returns 0 its files survive a power loss: every file it
// wrote that is still there was forced to the disk after its last change,
// and the directory after the last file was made or deleted in it.
TEST_F(CreateTest, FilesAndTheirEntriesAreOnTheDiskWhenCreateReturns) {
  std::vector<FileEvent> events;
  OrdxHookObserveFiles(record_event, &events);
  const int rc = create(10, "X10$,%");
  OrdxHookObserveFiles(nullptr, nullptr);
  ASSERT_EQ(rc, ORD_OK);
  ASSERT_EQ(files_present(), "DFM");
  const auto canonical = [](const std::string& p) {
    return std::filesystem::weakly_canonical(p);
  };
  for (const char letter : {'D', 'F', 'M'}) {
    SCOPED_TRACE(letter);
    const std::filesystem::path made = canonical(file(letter));
    std::ptrdiff_t last_change = -1;
    std::ptrdiff_t last_commit = -1;
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i].path != made) continue;
      const auto at = static_cast<std::ptrdiff_t>(i);
      if (events[i].kind == ORDX_FILE_COMMIT) {
        last_commit = at;
      } else {
        last_change = at;
      }
    }
    EXPECT_GE(last_change, 0) << "the create wrote the file";
    EXPECT_GT(last_commit, last_change) << "committed after its last change";
  }
  std::ptrdiff_t last_entry_change = -1;
  std::ptrdiff_t last_directory_commit = -1;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto at = static_cast<std::ptrdiff_t>(i);
    if (events[i].kind == ORDX_FILE_CREATE ||
        events[i].kind == ORDX_FILE_DELETE) {
      last_entry_change = at;
    }
    if (events[i].kind == ORDX_FILE_COMMIT_DIRECTORY &&
        events[i].path == canonical(dir().string())) {
      last_directory_commit = at;
    }
  }
  EXPECT_GE(last_entry_change, 0);
  EXPECT_GT(last_directory_commit, last_entry_change);
}

// Failing each commit of a create in turn, of a file and of the
// directory: the create gives the disk error (14) for a file, and 13 for
// the directory's entries (14 for the entry of the log, whose write the
// layout's then fails), and leaves no file of the dataset, its log
// included.
TEST_F(CreateTest, FailedCommitGivesItsCodeAndLeavesNoFile) {
  OrdxHookReset();
  ASSERT_EQ(create(10, "X10$,%"), ORD_OK);
  const struct {
    OrdxHookOp op;
    uint32_t calls;
    int code;
    int log_code;  // when the commit was the log's
  } kinds[] = {
      {ORDX_OP_COMMIT_FILE, OrdxHookCalls(ORDX_OP_COMMIT_FILE), ORD_DISK_ERROR,
       ORD_DISK_ERROR},
      {ORDX_OP_COMMIT_DIRECTORY, OrdxHookCalls(ORDX_OP_COMMIT_DIRECTORY),
       ORD_DOS_ERROR, ORD_DISK_ERROR},
  };
  ASSERT_EQ(kill(), ORD_OK);
  EXPECT_GE(kinds[0].calls, 3u) << "the data, first-key and map files";
  EXPECT_GE(kinds[1].calls, 1u);
  for (const auto& k : kinds) {
    for (uint32_t n = 1; n <= k.calls; ++n) {
      SCOPED_TRACE(std::string(k.op == ORDX_OP_COMMIT_FILE ? "file" : "dir") +
                   " commit " + std::to_string(n));
      OrdxHookFail(k.op, n, 0, 31);
      const int rc = create(10, "X10$,%");
      EXPECT_TRUE(rc == k.code || rc == k.log_code) << rc;
      EXPECT_EQ(OrdxHookInjected(k.op), 1u);
      OrdxHookReset();
      EXPECT_EQ(files_present(), "");
      EXPECT_FALSE(exists(file('J')));
    }
  }
  EXPECT_EQ(create(10, "X10$,%"), ORD_OK) << "the name is free again";
}

TEST_F(CreateTest, KeySlotSizeIsCappedThenRaisedByTheLayout) {
  {
    exports::FrameLock lock;
    const std::string name = base("capped");
    ASSERT_EQ(create_dataset_files(name, 2048, 254, 1, 1), 0);
    EXPECT_EQ(format::load_u16(read_file(file('M', "capped")), 28), 255);
    EXPECT_EQ(read_file(file('F', "capped")).size(), 255u);
    std::filesystem::remove(file('L', "capped"));
  }
  ASSERT_EQ(create(254, "%"), ORD_OK);
  EXPECT_EQ(format::load_u16(read_file(file('M')), 28), 257);      // K + 2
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
