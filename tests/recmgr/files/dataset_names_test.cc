// tests/recmgr/files/dataset_names_test.cc - the file names derived from
// the host's name, and a compaction's beside them.
#include "recmgr/files/dataset_names.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/test_hooks.h"
#include "recmgr/codes/return_codes.h"

namespace recmgr::files {
namespace {

class DatasetNamesTest : public ::testing::Test {
 protected:
  // Resetting on both sides keeps a failure armed in one test from reaching the next.
  void SetUp() override { OrdxHookReset(); }
  void TearDown() override { OrdxHookReset(); }

  // Derives the names of `host_name` (its bytes, any of them).
  int derive(const std::string& host_name) {
    return derive_dataset_names(host_name, *names_);
  }

  // One DatasetNames is reused for all the cases of a test.
  std::unique_ptr<DatasetNames> names_ = std::make_unique<DatasetNames>();
};

std::string in_cwd(const std::string& name) {
  // Relative names are expected to come back joined to the current directory. The join keeps "./"
  // as it is.
  return (std::filesystem::current_path() / name).string();
}

TEST_F(DatasetNamesTest, ReplacesExtensionAndKeepsDirectoryAndCase) {
  struct Case {
    std::string host_name;
    std::string data_name;
    const char* note;
  };
  // Only a dot after the last slash starts an extension. The last extension, empty or not, is
  // replaced by ".OXD", and letter case is kept.
  const Case cases[] = {
      {"/a.b/cust", "/a.b/cust.OXD", "a dot in a directory is no extension"},
      {"/a.b/cust.dat", "/a.b/cust.OXD", "extension replaced"},
      {"/Data/Cust.Dat", "/Data/Cust.OXD", "letter case kept"},
      {"/x/a.tar.gz", "/x/a.tar.OXD", "only the last extension"},
      {"/x/cust.", "/x/cust.OXD", "an empty extension"},
      {"/x/cust.OXD", "/x/cust.OXD", "the data file's own name"},
      {"/x/cust.oxm", "/x/cust.OXD", "another file of the set"},
      {"cust", in_cwd("cust.OXD"), "relative name"},
      {"cust.dat", in_cwd("cust.OXD"), "relative name with extension"},
      {"./cust", in_cwd("./cust.OXD"), "the dot before the slash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    ASSERT_EQ(derive(c.host_name), 0);
    EXPECT_EQ(std::string(names_->data), c.data_name);
    // Every sibling name differs only in the last letter: "/x/cust.OXD" gives the stem
    // "/x/cust.OX", then "F", "M" and "L".
    const std::string stem = c.data_name.substr(0, c.data_name.size() - 1);
    EXPECT_EQ(std::string(names_->index), stem + "F");
    EXPECT_EQ(std::string(names_->map), stem + "M");
    EXPECT_EQ(std::string(names_->lock), stem + "L");
  }
}

TEST_F(DatasetNamesTest, NameWithAndWithoutExtensionGiveSameFiles) {
  ASSERT_EQ(derive("cust.dat"), 0);
  const DatasetNames with_extension = *names_;
  ASSERT_EQ(derive("cust"), 0);
  EXPECT_STREQ(names_->data, with_extension.data);
  EXPECT_STREQ(names_->index, with_extension.index);
  EXPECT_STREQ(names_->map, with_extension.map);
  EXPECT_STREQ(names_->lock, with_extension.lock);
}

TEST_F(DatasetNamesTest, RefusesUnusableNamesWith13) {
  struct Case {
    std::string host_name;
    const char* note;
  };
  // "/" plus ORDX_PATH_MAX - 6 bytes plus ".OXD" comes to ORDX_PATH_MAX - 1, filling the buffer
  // with its terminator. One byte more must fail. The PATH_MAX - 10 case is relative, so the
  // current directory is added in front of it.
  const std::string longest_stem(ORDX_PATH_MAX - 6, 'a');
  const Case cases[] = {
      {std::string("ab\0cd", 5), "a 00h byte would cut the name"},
      {std::string("/x/cust\0", 8), "a trailing 00h byte"},
      {"", "empty"},
      {"/x/", "no base name"},
      {".dat", "only an extension"},
      {"/" + longest_stem + "a", "one byte too long once extended"},
      {std::string(ORDX_PATH_MAX, 'a'), "longer than a path buffer"},
      {std::string(ORDX_PATH_MAX - 10, 'a'), "too long with the directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // The buffer is set beforehand so that an empty result shows the failure cleared it.
    names_->data[0] = 'x';
    EXPECT_EQ(derive(c.host_name), kOrdDosError);
    EXPECT_STREQ(names_->data, "");
    EXPECT_STREQ(names_->lock, "");
  }
}

TEST_F(DatasetNamesTest, AcceptsTheLongestNameThatFits) {
  const std::string stem = "/" + std::string(ORDX_PATH_MAX - 6, 'a');
  ASSERT_EQ(derive(stem), 0);
  EXPECT_EQ(std::string(names_->data), stem + ".OXD");
  // The lock name is exactly ORDX_PATH_MAX - 1 bytes, the most a buffer holds.
  EXPECT_EQ(std::strlen(names_->lock), std::size_t{ORDX_PATH_MAX - 1});
  ASSERT_EQ(derive(stem + ".dat"), 0) << "the old extension is replaced";
  EXPECT_EQ(std::string(names_->data), stem + ".OXD");
}

TEST_F(DatasetNamesTest, FailedFullPathGives13) {
  // With the full-path step failing, the result is kOrdDosError and the names are cleared.
  OrdxHookFail(ORDX_OP_PARSE, 1, 0, 31);
  EXPECT_EQ(derive("/x/cust"), kOrdDosError);
  EXPECT_STREQ(names_->data, "");
}

TEST_F(DatasetNamesTest, SwapNamesLieBesideTheDatasetAtTheLongestName) {
  // Swap names replace ".OXD" with ".NXD", ".NXF", ".NXM" and ".OXC", and still fit at the longest
  // accepted stem.
  for (const std::string& stem :
       {std::string("/x/Cust"), "/" + std::string(ORDX_PATH_MAX - 6, 'a')}) {
    SCOPED_TRACE(stem.size());
    ASSERT_EQ(derive(stem + ".dat"), 0);
    auto swap = std::make_unique<SwapNames>();
    ASSERT_EQ(derive_swap_names(*names_, *swap), 0);
    EXPECT_EQ(std::string(swap->data), stem + ".NXD");
    EXPECT_EQ(std::string(swap->index), stem + ".NXF");
    EXPECT_EQ(std::string(swap->map), stem + ".NXM");
    EXPECT_EQ(std::string(swap->record), stem + ".OXC");
  }
  // A data name that does not end in ".OXD" is refused, and both outputs are left empty.
  std::strcpy(names_->data, "/x/cust.dat");
  auto swap = std::make_unique<SwapNames>();
  EXPECT_EQ(derive_swap_names(*names_, *swap), kOrdDosError)
      << "not a dataset's data file";
  EXPECT_STREQ(swap->data, "");
  EXPECT_STREQ(swap->record, "");
}

TEST(SiblingName, ReplacesLastLetterWithinTheBuffer) {
  std::array<char, 16> out;
  // The last letter of the name is replaced with kLockLetter, giving "/x/cust.OXL".
  ASSERT_EQ(sibling_name("/x/cust.OXD", kLockLetter, out), 0);
  EXPECT_STREQ(out.data(), "/x/cust.OXL");

  // "/x/cust.OXL" needs 12 bytes with its terminator, so 11 is one short. The buffer is filled
  // first to show that failure leaves an empty string.
  std::array<char, 11> short_by_one;
  short_by_one.fill('x');
  EXPECT_EQ(sibling_name("/x/cust.OXD", kLockLetter, short_by_one),
            kOrdDosError);
  EXPECT_EQ(short_by_one[0], '\0');
  // An empty name is refused with kOrdDosError.
  EXPECT_EQ(sibling_name("", kLockLetter, out), kOrdDosError);
}

}  // namespace
}  // namespace recmgr::files
