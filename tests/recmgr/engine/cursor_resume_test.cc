// tests/recmgr/engine/cursor_resume_test.cc - the check that a page answers
// searches for its keys where they stand (page_answers_its_keys), and
// resuming a search on such a page (resume_at): over pages in order and
// pages that are not, each claim compared with what find_key does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recmgr/engine/control_access.h"
#include "recmgr/engine/cursor.h"
#include "recmgr/engine/page_buffer.h"
#include "tests/recmgr/support/dataset_fixture.h"

namespace recmgr::engine {
namespace {

using testing::DatasetPlan;
using testing::DatasetTest;
using testing::PagePlan;

struct PageCase {
  const char* name;
  PagePlan page;  // position 1; position 2 holds "zz" after it
  bool answers;
};

const std::vector<PageCase> kPageCases = {
    {"keys in order", {{{"b", -1, {}}, {"d", -1, {}}, {"f", -1, {}}}}, true},
    {"a record of three fragments",
     {{{"b", -1, {}},
       {"c", 1, {}},
       {"c", 2, {}},
       {"c", -3, {}},
       {"d", -1, {}}}},
     true},
    {"one entry", {{{"m", -1, {}}}}, true},
    {"a key below the one before it",
     {{{"b", -1, {}}, {"f", -1, {}}, {"d", -1, {}}}},
     false},
    {"the last key below the first",
     {{{"c", -1, {}}, {"d", -1, {}}, {"a", -1, {}}}},
     false},
    {"one key starting two records",
     {{{"b", -1, {}}, {"c", -1, {}}, {"c", -1, {}}}},
     false},
    {"keys equal but for letter case",
     {{{"b", -1, {}}, {"Cat", -1, {}}, {"cat", -1, {}}}},
     false},
    {"keys equal up to a NUL",
     {{{"b", -1, {}}, {std::string("c\0x", 3), -1, {}}, {"c", -1, {}}}},
     false},
    {"a record starting again after its first fragment",
     {{{"b", -1, {}}, {"c", 1, {}}, {"c", -1, {}}}},
     false},
    {"no entries", {}, false},
};

class CursorResumeTest : public DatasetTest {
 protected:
  ControlBlock& open_case(const PageCase& c) {
    DatasetPlan plan;
    plan.pages = {c.page, {{{"zz", -1, {}}}}};
    ControlBlock& cb = open_attached(plan);
    EXPECT_EQ(load_page(cb, 1), 0);
    return cb;
  }
};

TEST_F(CursorResumeTest, PagesAnswerTheirKeysOnlyWhenInOrder) {
  for (const PageCase& c : kPageCases) {
    SCOPED_TRACE(c.name);
    ControlBlock& cb = open_case(c);
    EXPECT_EQ(page_answers_its_keys(cb), c.answers);
    release_block();
  }
}

// Where the check holds, find_key stops, for every first fragment of the
// page, on that fragment without leaving the page, and resume_at gives the
// same entry and cursor.
TEST_F(CursorResumeTest, ResumeGivesWhatTheSearchGives) {
  for (const PageCase& c : kPageCases) {
    if (!c.answers) continue;
    SCOPED_TRACE(c.name);
    ControlBlock& cb = open_case(c);
    ASSERT_TRUE(page_answers_its_keys(cb));
    std::size_t at = format::kFirstEntryOffset;
    for (const auto& planned : c.page.entries) {
      const auto offset = static_cast<uint16_t>(at);
      at += entry_at(page_image(cb), at)->length;
      if (!starts_record(planned.fragment)) continue;
      SCOPED_TRACE(planned.key);
      const auto key = testing::key_bytes(planned.key);
      cb.lastError = 3;
      cb.cursorOffset = 0;
      cb.cursorBetween = 1;
      const auto resumed = resume_at(cb, key, offset);
      ASSERT_TRUE(resumed);
      EXPECT_EQ(resumed->offset, offset);
      EXPECT_EQ(cb.lastError, 0);
      EXPECT_EQ(cb.cursorBetween, 0);
      EXPECT_EQ(cb.cursorOffset, offset);
      const auto found = find_key(cb, key);
      ASSERT_TRUE(found);
      EXPECT_EQ(found->offset, offset);
      EXPECT_EQ(cb.currentPage, 1);
      EXPECT_EQ(cb.cursorOffset, offset);
    }
    release_block();
  }
}

// An offset where no first fragment of the key stands resumes nothing and
// leaves the cursor and lastError alone.
TEST_F(CursorResumeTest, ResumeRefusesAnotherEntry) {
  const PageCase& c = kPageCases[1];  // b, c(1), c(2), c(-3), d
  ControlBlock& cb = open_case(c);
  const uint16_t b = format::kFirstEntryOffset;
  const auto c1 =
      static_cast<uint16_t>(b + entry_at(page_image(cb), b)->length);
  const auto c2 =
      static_cast<uint16_t>(c1 + entry_at(page_image(cb), c1)->length);
  const struct {
    const char* key;
    uint16_t offset;
  } refusals[] = {{"c", b}, {"c", c2}, {"b", c1}, {"bb", b}, {"zz", b}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(std::string(r.key) + " at " + std::to_string(r.offset));
    cb.lastError = 3;
    cb.cursorOffset = 77;
    cb.cursorBetween = 1;
    EXPECT_FALSE(resume_at(cb, testing::key_bytes(r.key), r.offset));
    EXPECT_EQ(cb.lastError, 3);
    EXPECT_EQ(cb.cursorOffset, 77);
    EXPECT_EQ(cb.cursorBetween, 1);
  }
}

TEST_F(CursorResumeTest, NoPageAnswersNothing) {
  DatasetPlan plan;
  plan.pages = {{{{"b", -1, {}}}}};
  ControlBlock& cb = open_attached(plan);
  cb.currentPage = 0;
  EXPECT_FALSE(page_answers_its_keys(cb));
}

}  // namespace
}  // namespace recmgr::engine
