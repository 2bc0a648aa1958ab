// tests/support/scratch_fixture.cc - the per-test directory, the hooks
// disarmed around each test, the leak check and the file helpers.
#include "tests/support/scratch_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/test_hooks.h"

namespace ordx_test {
namespace {

// Where the tests' directories go.
std::filesystem::path scratch_root() {
  const char* root = std::getenv("ORDX_TEST_TMP");
  if (root != nullptr && root[0] != '\0') return root;
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : temp;
}

// "<suite>.<test>" with every byte but letters, digits, '-', '_' and '.'
// made '_' (parameterised names hold '/'), cut to a length any file system
// takes as one name.
std::string directory_stem() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string stem = info == nullptr ? std::string("test")
                                     : std::string(info->test_suite_name()) +
                                           "." + info->name();
  for (char& c : stem) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                       c == '.';
    if (!plain) c = '_';
  }
  if (stem.size() > 160) stem.resize(160);
  return stem;
}

}  // namespace

LiveCounts live_counts() {
  return {OrdxLiveBlocks(), OrdxLiveStrings(), OrdxOpenFiles()};
}

void ScratchTest::SetUp() {
  OrdxHookReset();
  const std::filesystem::path root = scratch_root();
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  // mkdtemp: a directory no other test, run or process has.
  std::string templ = (root / (directory_stem() + "-XXXXXX")).string();
  ASSERT_NE(mkdtemp(templ.data()), nullptr)
      << "cannot make a directory like " << templ;
  dir_ = templ;
  at_setup_ = live_counts();
}

void ScratchTest::TearDown() {
  OrdxHookReset();
  release();
  if (leak_check_ == LeakCheck::kOn) {
    const LiveCounts now = live_counts();
    EXPECT_EQ(now.blocks, at_setup_.blocks) << "a global block was left";
    EXPECT_EQ(now.strings, at_setup_.strings) << "a host string was left";
    EXPECT_EQ(now.files, at_setup_.files) << "a file was left open";
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

std::string ScratchTest::path(const std::string& file) const {
  return (dir_ / file).string();
}

bool ScratchTest::exists(const std::string& file) const {
  return std::filesystem::exists(path(file));
}

int64_t ScratchTest::file_size(const std::string& file) const {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path(file), ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

namespace {

// The whole content of `file` in one read (empty when it cannot be
// opened): a copy byte by byte costs seconds for the data files of large
// pages in the sanitizer build.
template <typename Container>
Container read_whole(const std::string& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
  if (size <= 0) return {};
  Container content(static_cast<std::size_t>(size), 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(content.data()), size);
  content.resize(static_cast<std::size_t>(in.gcount()));
  return content;
}

}  // namespace

Bytes ScratchTest::read_file(const std::string& file) const {
  return read_whole<Bytes>(path(file));
}

std::string ScratchTest::read_text(const std::string& file) const {
  return read_whole<std::string>(path(file));
}

std::string ScratchTest::write_file(const std::string& file,
                                    const Bytes& bytes) const {
  return write_text(
      file, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                             bytes.size()));
}

std::string ScratchTest::write_text(const std::string& file,
                                    std::string_view text) const {
  const std::string p = path(file);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  EXPECT_TRUE(out.good()) << "cannot write " << p;
  return p;
}

void ScratchTest::poke(const std::string& file, std::size_t offset,
                       const Bytes& bytes) const {
  Bytes content = read_file(file);
  if (content.size() < offset + bytes.size()) {
    content.resize(offset + bytes.size());
  }
  std::copy(bytes.begin(), bytes.end(), content.begin() + offset);
  write_file(file, content);
}

void ScratchTest::truncate_file(const std::string& file,
                                std::size_t size) const {
  std::error_code ec;
  std::filesystem::resize_file(path(file), size, ec);
  EXPECT_FALSE(ec) << "cannot resize " << path(file) << ": " << ec.message();
}

std::string text_of(HSTR s) {
  const char* data = HostStrData(s);
  return data == nullptr ? std::string() : std::string(data, HostStrLen(s));
}

}  // namespace ordx_test
