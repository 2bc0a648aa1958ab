// Tests of loading a layout note into key descriptors and the key table,
// and of the descriptors' index keys and lookups.
#include "recmgr/layout/load_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "recmgr/codes/return_codes.h"
#include "recmgr/layout/key_descriptor.h"
#include "tests/recmgr/layout/layout_fixture.h"

namespace recmgr::layout {
namespace {

using testing::chars;

// Each test gets its own control block from the member initializer: a fresh dataset header with
// primary key length 10, marked writable, with no descriptors loaded yet.
class LoadLayoutTest : public testing::LayoutTest {
 protected:
  // Descriptors are released before the base class's teardown runs, so the descriptor array is no
  // longer live when that teardown checks for leaked blocks.
  void TearDown() override {
    release_descriptors(*cb_);
    LayoutTest::TearDown();
  }

  int load(const std::string& note) { return load_layout(*cb_, chars(note)); }

  // The key table's entries that name a descriptor, as {key, index}.
  std::vector<std::pair<int, int>> keys() const {
    // The scan covers all 256 slots of the key table; a negative entry means no descriptor for
    // that key number, as the refused-note test shows with keyTable[1] == -1.
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < 256; ++i) {
      if (cb_->keyTable[i] >= 0) out.emplace_back(i, cb_->keyTable[i]);
    }
    return out;
  }

  std::unique_ptr<files::ControlBlock> cb_ = new_block(10);
};

// In "13,X10$" the number before the comma is K and the rest is the layout; only the layout part
// is kept in layoutText. Descriptor 0 is the primary key, and descriptor 1 is key 1 with the
// length 10 given in the layout and tag 0x61.
TEST_F(LoadLayoutTest, OneVariableKeyGivesTwoDescriptors) {
  ASSERT_EQ(load("13,X10$"), 0);
  const auto d = descriptors_of(*cb_);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(cb_->descriptorCount, 2);
  EXPECT_NE(cb_->descriptorHandle, 0);
  EXPECT_EQ(d[0].maxKeyLength, 10);
  EXPECT_EQ(key_tag(d[0]), kPrimaryKeyTag);
  EXPECT_EQ(d[1].maxKeyLength, 10);
  EXPECT_EQ(key_tag(d[1]), 0x61);
  EXPECT_EQ(keys(), (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}}));
  EXPECT_STREQ(cb_->layoutText, "X10$");
  // A freshly loaded descriptor has all three value slots empty.
  for (const KeyDescriptor& k : d) {
    EXPECT_EQ(value_length(k.currentKey), 0u);
    EXPECT_EQ(value_length(k.oldValue), 0u);
    EXPECT_EQ(value_length(k.newValue), 0u);
  }
}

// Key numbers count every field, not only key fields. In "%X5$#X$*3" the fields are %, X5$, # and
// X$*3, so the keys are 2 and 4, with tags 0x62 and 0x64. A fixed-width key takes its width (3) as
// its maximum length.
TEST_F(LoadLayoutTest, KeyNumbersAreTheKeyFieldsPositions) {
  ASSERT_EQ(load("13,%X5$#X$*3"), 0);
  const auto d = descriptors_of(*cb_);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(keys(), (std::vector<std::pair<int, int>>{{0, 0}, {2, 1}, {4, 2}}));
  EXPECT_EQ(d[1].maxKeyLength, 5);
  EXPECT_EQ(key_tag(d[1]), 0x62);
  EXPECT_EQ(d[2].maxKeyLength, 3);
  EXPECT_EQ(key_tag(d[2]), 0x64);
  // Numbers outside 0..255 (-1 and 256) and numbers with no key field must give nullptr, not an
  // out-of-range table read.
  const struct {
    int key;
    int index;  // -1: no key
  } cases[] = {{-1, -1}, {0, 0},  {1, -1},   {2, 1},   {3, -1},
               {4, 2},   {5, -1}, {255, -1}, {256, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const KeyDescriptor* found = descriptor_for_key(*cb_, c.key);
    EXPECT_EQ(found, c.index < 0 ? nullptr : &d[c.index]);
  }
}

// The primary key's maximum length follows K minus 3: K 13 gives 10, K 255 gives 252 and K 4 gives
// 1. Each load replaces the previous one, so "4,%" leaves only the primary descriptor.
TEST_F(LoadLayoutTest, LayoutTextIsUpperCasedAndPrimaryKeyTakesK) {
  ASSERT_EQ(load("13,x8$,%"), 0);
  EXPECT_STREQ(cb_->layoutText, "X8$,%");
  EXPECT_EQ(descriptors_of(*cb_)[0].maxKeyLength, 10);
  ASSERT_EQ(load("255,%,x1$"), 0);  // slot 1 + 255 + 2 = 258
  EXPECT_STREQ(cb_->layoutText, "%,X1$");
  EXPECT_EQ(descriptors_of(*cb_)[0].maxKeyLength, 252);
  EXPECT_EQ(descriptors_of(*cb_)[1].maxKeyLength, 1);
  ASSERT_EQ(load("4,%"), 0);
  EXPECT_EQ(descriptors_of(*cb_)[0].maxKeyLength, 1);
  EXPECT_EQ(cb_->descriptorCount, 1);
}

// Field 2 gives tag 0x62. index_key is the tag byte followed by the value, because the tag is
// stored in bytes[0], right before the value. An empty value still gives a one-byte key.
TEST_F(LoadLayoutTest, TagStandsRightBeforeEveryValueAsOneIndexKey) {
  ASSERT_EQ(load("13,$,X20$"), 0);
  KeyDescriptor& d = descriptors_of(*cb_)[1];
  ASSERT_TRUE(set_value(d.newValue, chars("SMITH")));
  ASSERT_TRUE(set_value(d.oldValue, {}));
  const auto key = index_key(d.newValue);
  EXPECT_EQ(std::vector<uint8_t>(key.begin(), key.end()),
            (std::vector<uint8_t>{0x62, 'S', 'M', 'I', 'T', 'H'}));
  EXPECT_EQ(index_key(d.oldValue).size(), 1u);
  EXPECT_EQ(index_key(d.currentKey)[0], 0x62);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(d.newValue.value()) - 1,
            &d.newValue.bytes[0]);
  // 255 bytes is the longest value accepted; a 256-byte value is refused and the previous value
  // stays in place.
  EXPECT_TRUE(set_value(d.newValue, chars(std::string(255, 'v'))));
  EXPECT_EQ(value_length(d.newValue), 255u);
  EXPECT_FALSE(set_value(d.newValue, chars(std::string(256, 'w'))));
  EXPECT_EQ(d.newValue.value()[0], 'v');
}

// Each case loads a valid note first, so a refused load must also throw away the earlier
// descriptors. After that, only the primary key's entry remains in the key table and no block
// beyond those live at setup is left.
TEST_F(LoadLayoutTest, RefusedNotesLeaveNoDescriptors) {
  const struct {
    std::string note;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {"13", "no comma"},
      {"13X8$", "no comma after K"},
      {",%", "no K"},
      {"3,%", "K below 4"},
      {"256,%", "K above 255"},
      {"13,", "empty layout"},
      {"13,%;$", "character outside the grammar"},
      {"13,X$", "variable key without length"},
      {"13,X5%", "marker before a number"},
      {"203,X54$", "slot above 258"},
      {"13,%" + std::string(250, ','), "layout of 251 characters"},
      {"13," + std::string(300, '%'), "layout longer than layoutText"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(load("13,X10$"), 0);
    EXPECT_EQ(load(c.note), kOrdBadFormat);
    EXPECT_EQ(cb_->descriptorCount, 0);
    EXPECT_EQ(cb_->descriptorHandle, 0);
    EXPECT_EQ(cb_->descriptors, nullptr);
    EXPECT_EQ(cb_->keyTable[0], 0);
    EXPECT_EQ(cb_->keyTable[1], -1);
    EXPECT_EQ(OrdxLiveBlocks(), live_at_setup().blocks);
    EXPECT_EQ(descriptor_for_key(*cb_, 0), nullptr);
  }
}

// Failure of the allocation or of the lock must both give kOrdOutOfMemory without leaking a block.
// The hooks are reset before the next operation is tried.
TEST_F(LoadLayoutTest, ArrayThatCannotBeHadGivesOutOfMemory) {
  for (OrdxHookOp op : {ORDX_OP_GLOBAL_ALLOC, ORDX_OP_GLOBAL_LOCK}) {
    SCOPED_TRACE(op);
    OrdxHookFail(op, 1, 0, 8);
    EXPECT_EQ(load("13,X10$"), kOrdOutOfMemory);
    EXPECT_EQ(cb_->descriptorHandle, 0);
    EXPECT_EQ(cb_->descriptorCount, 0);
    EXPECT_EQ(OrdxLiveBlocks(), live_at_setup().blocks);
    OrdxHookReset();
  }
}

// Loading again frees the old array before building the new one, so the live block count stays the
// same even though the new array holds four descriptors instead of two.
TEST_F(LoadLayoutTest, LoadingAgainReplacesTheArray) {
  ASSERT_EQ(load("13,X10$"), 0);
  const uint32_t with_one = OrdxLiveBlocks();
  ASSERT_EQ(load("13,X1$X2$X3$"), 0);
  EXPECT_EQ(OrdxLiveBlocks(), with_one);
  EXPECT_EQ(cb_->descriptorCount, 4);
  EXPECT_EQ(cb_->keyTable[3], 3);
  release_descriptors(*cb_);
  EXPECT_EQ(OrdxLiveBlocks(), live_at_setup().blocks);
  EXPECT_EQ(cb_->descriptorCount, 0);
}

// Eighty key fields plus the primary key give 81 descriptors, and key i carries tag 0x60 + i, up
// to 0xB0.
TEST_F(LoadLayoutTest, EightyKeysFitTheKeyTable) {
  std::string layout;
  for (int i = 0; i < 80; ++i) layout += "X1$";
  ASSERT_EQ(load("13," + layout), 0);
  EXPECT_EQ(cb_->descriptorCount, 81);
  for (int i = 1; i <= 80; ++i) {
    ASSERT_EQ(cb_->keyTable[i], i);
    EXPECT_EQ(key_tag(descriptors_of(*cb_)[static_cast<std::size_t>(i)]),
              0x60 + i);
  }
}

}  // namespace
}  // namespace recmgr::layout
