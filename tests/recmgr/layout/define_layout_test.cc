// Tests of defining a new dataset's layout: checks, the index key slot,
// the rebuilt first-key file, the layout note and the loaded descriptors.
#include "recmgr/layout/define_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "recmgr/codes/return_codes.h"
#include "recmgr/files/file_access.h"
#include "recmgr/format/notes_format.h"
#include "recmgr/layout/key_descriptor.h"
#include "recmgr/layout/load_layout.h"
#include "recmgr/layout/notes.h"
#include "tests/recmgr/layout/layout_fixture.h"

namespace recmgr::layout {
namespace {

using testing::Bytes;
using testing::chars;

// Each test starts with a dataset of primary key length 10, whose header slot is 13 bytes.
class DefineLayoutTest : public testing::LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    use_dataset(10);
  }

  void TearDown() override {
    close_index();
    release_descriptors(*cb_);
    LayoutTest::TearDown();
  }

  // A fresh dataset with primary key length `key_length` whose first-key
  // file (one zero slot) exists; with `open`, the block holds it open.
  void use_dataset(uint16_t key_length, bool open = false) {
    // A test may call use_dataset again, so the previous block's file is closed and its
    // descriptors released before the block is replaced.
    if (cb_) {
      close_index();
      release_descriptors(*cb_);
    }
    cb_ = new_block(key_length);
    const std::string index = path("ds.OXF");
    std::snprintf(cb_->indexPath, sizeof cb_->indexPath, "%s", index.c_str());
    // The first-key file is one zeroed slot of the header's size, key length + 3 bytes: 13 for key
    // length 10, 203 for 200.
    std::ofstream(index, std::ios::binary | std::ios::trunc)
        << std::string(slot_size(), '\0');
    if (open) {
      const HFILE file = files::file_open(cb_->indexPath, 0x12);
      ASSERT_NE(file, HFILE_ERROR);
      cb_->indexFile = static_cast<uint16_t>(file);
    }
  }

  void close_index() {
    if (cb_ && cb_->indexFile != 0) {
      (void)files::file_close(cb_->indexFile);
      cb_->indexFile = 0;
    }
  }

  int define(const std::string& layout) { return define_layout(*cb_, layout); }

  uint16_t slot_size() const {
    return format::load_u16(cb_->header, format::kKeySlotSizeOffset);
  }

  // The layout note's value; "" when there is none.
  std::string layout_note() const {
    char out[format::kNoteValueBufferSize];
    std::size_t length = 0;
    // Any nonzero code from read_note is taken as no note.
    const int rc = read_note(*cb_, format::kLayoutNoteName, out, length);
    return rc == 0 ? std::string(out, length) : std::string();
  }

  uintmax_t index_size() const {
    return std::filesystem::file_size(path("ds.OXF"));
  }

  std::unique_ptr<files::ControlBlock> cb_;
};

// One key of 10 raises the slot to K + 2 + 10 = 25, rewrites the first-key file as one slot of
// that size and loads two descriptors; the note is K, a comma and the layout text.
TEST_F(DefineLayoutTest, OneKeyRaisesTheSlotAndStoresTheNote) {
  ASSERT_EQ(define("X10$"), 0);
  EXPECT_EQ(slot_size(), 13 + 12);
  EXPECT_EQ(cb_->headerDirty, 1);
  EXPECT_EQ(layout_note(), "13,X10$");
  EXPECT_EQ(index_size(), 25u);  // one slot of the new size
  EXPECT_EQ(cb_->descriptorCount, 2);
  EXPECT_STREQ(cb_->layoutText, "X10$");
  ASSERT_NE(descriptor_for_key(*cb_, 1), nullptr);
  EXPECT_EQ(descriptor_for_key(*cb_, 1)->maxKeyLength, 10);
  // The layout note is the first note: 4 + 7 + 2 bytes.
  EXPECT_EQ(format::load_i16(cb_->header, format::kNotesUsedOffset), 14);
}

TEST_F(DefineLayoutTest, LowerCaseMarkerIsStoredUnchangedAndLoadedUpperCase) {
  ASSERT_EQ(define("x8$"), 0);
  EXPECT_EQ(layout_note(), "13,x8$");
  EXPECT_STREQ(cb_->layoutText, "X8$");
  EXPECT_EQ(slot_size(), 13 + 10);
}

TEST_F(DefineLayoutTest, LayoutWithoutKeysKeepsTheSlotAtKPlusTwo) {
  ASSERT_EQ(define("%,$*20,$"), 0);
  EXPECT_EQ(slot_size(), 15);
  EXPECT_EQ(layout_note(), "13,%,$*20,$");
  EXPECT_EQ(cb_->descriptorCount, 1);
}

// With the file open, define_layout leaves it open again on one 20-byte slot, 13 + 2 + 5 for the
// longer key.
TEST_F(DefineLayoutTest, OpenFirstKeyFileIsRebuiltAndReopened) {
  use_dataset(10, true);
  ASSERT_EQ(define("%X5$#X$*3"), 0);
  EXPECT_EQ(slot_size(), 20);
  EXPECT_NE(cb_->indexFile, 0);
  EXPECT_EQ(index_size(), 20u);
  EXPECT_EQ(descriptor_for_key(*cb_, 2)->maxKeyLength, 5);
  EXPECT_EQ(descriptor_for_key(*cb_, 4)->maxKeyLength, 3);
}

// With K = 203 a key of 53 reaches the 258 bound, while a key of 54 is refused and the slot stays
// at 203.
TEST_F(DefineLayoutTest, LongestPrimaryKeyLeavesRoomUpToSlot258) {
  use_dataset(200);  // K = 203
  ASSERT_EQ(define("X53$"), 0);
  EXPECT_EQ(slot_size(), 258);
  EXPECT_EQ(layout_note(), "203,X53$");
  use_dataset(200);
  EXPECT_EQ(define("X54$"), kOrdBadFormat);
  EXPECT_EQ(slot_size(), 203);
}

// Each refused layout leaves the header bytes, the dirty flag, the 13-byte file and the descriptor
// count as they were.
TEST_F(DefineLayoutTest, RefusedLayoutsChangeNothing) {
  const char* cases[] = {"",    "X$",     "X0$",  "X5%", "12%",
                         "%;$", "X5$*10", "X$*0", "x",   ",,"};
  for (const char* layout : cases) {
    SCOPED_TRACE(layout);
    use_dataset(10);
    const Bytes before = header_of(*cb_);
    EXPECT_EQ(define(layout), kOrdBadFormat);
    EXPECT_EQ(header_of(*cb_), before);
    EXPECT_EQ(cb_->headerDirty, 0);
    EXPECT_EQ(index_size(), 13u);
    EXPECT_EQ(cb_->descriptorCount, 0);
  }
  use_dataset(10);
  // A percent and 250 blanks make 251 characters and are refused; with 249 blanks the text is 250
  // and accepted.
  EXPECT_EQ(define(std::string("%").append(250, ' ')), kOrdBadFormat);
  EXPECT_EQ(define(std::string("%").append(249, ' ')), 0);
}

// A second layout is refused, and so is a first one on a header whose key count is already 1, the
// header left unchanged both times.
TEST_F(DefineLayoutTest, LayoutIsDefinedOnlyOnce) {
  ASSERT_EQ(define("X10$"), 0);
  const Bytes after_first = header_of(*cb_);
  EXPECT_EQ(define("%"), kOrdAlreadyExists);
  EXPECT_EQ(header_of(*cb_), after_first);

  use_dataset(10);
  (void)format::store_u32(cb_->header, format::kKeyCountOffset, 1);
  const Bytes with_keys = header_of(*cb_);
  EXPECT_EQ(define("%"), kOrdAlreadyExists);
  EXPECT_EQ(header_of(*cb_), with_keys);
}

TEST_F(DefineLayoutTest, ReadOnlyDatasetIsRefusedBeforeAnyChange) {
  cb_->writable = 0;
  const Bytes before = header_of(*cb_);
  EXPECT_EQ(define("X10$"), kOrdAccessDenied);
  EXPECT_EQ(header_of(*cb_), before);
}

// Each later step's failure gives its own code: creating the first-key file gives kOrdDosError
// with no note written, allocating the descriptor array gives kOrdOutOfMemory with no descriptors,
// and a full notes area gives kOrdNoRoom.
TEST_F(DefineLayoutTest, FailuresOfTheLaterStepsGiveTheirCodes) {
  OrdxHookFail(ORDX_OP_LCREAT, 1, 1, 5);  // the first-key file
  EXPECT_EQ(define("X10$"), kOrdDosError);
  EXPECT_EQ(layout_note(), "");
  // Reset so the failure set up for one step does not reach the next case.
  OrdxHookReset();

  use_dataset(10);
  OrdxHookFail(ORDX_OP_GLOBAL_ALLOC, 1, 0, 8);  // the descriptor array
  EXPECT_EQ(define("X10$"), kOrdOutOfMemory);
  EXPECT_EQ(cb_->descriptorCount, 0);
  OrdxHookReset();

  // Two notes with 255-byte names and values of 255 and 242 bytes leave too little room for the
  // layout note.
  use_dataset(10);  // a notes area without room for the layout note
  ASSERT_EQ(write_note(*cb_, chars(std::string(255, 'a')),
                       chars(std::string(255, 'v'))),
            0);
  ASSERT_EQ(write_note(*cb_, chars(std::string(255, 'b')),
                       chars(std::string(242, 'v'))),
            0);
  EXPECT_EQ(define("X10$"), kOrdNoRoom);
  EXPECT_EQ(cb_->descriptorCount, 0);
}

}  // namespace
}  // namespace recmgr::layout
