// tests/recmgr/notes_info/notes_info_fixture.h - the fixture of the note and
// information exports' tests (and of the differential test): a directory of
// its own, disarmed hooks, leak checks, datasets made and opened through
// the exports, host strings and memory blocks that free themselves.
#ifndef ORDX_TESTS_RECMGR_NOTES_INFO_NOTES_INFO_FIXTURE_H
#define ORDX_TESTS_RECMGR_NOTES_INFO_NOTES_INFO_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "recmgr/check/check_dataset.h"
#include "recmgr/files/byte_order.h"
#include "recmgr/files/header_format.h"
#include "recmgr/files/lifecycle/attach.h"
#include "recmgr/files/lifecycle/close.h"
#include "recmgr/files/lifecycle/dataset_registry.h"
#include "recmgr/frame/frame_lock.h"
#include "recmgr/frame/handle_table.h"

namespace recmgr::notes_info::testing {

using Bytes = std::vector<uint8_t>;

// A host string holding `text`, freed when it goes out of scope.
class HostText {
 public:
  explicit HostText(const std::string& text)
      : handle_(HostStrNew(text.data(), static_cast<uint16_t>(text.size()))) {}
  ~HostText() {
    if (handle_ != 0) HostStrFree(handle_);
  }
  HostText(const HostText&) = delete;
  HostText& operator=(const HostText&) = delete;
  HSTR get() const { return handle_; }

 private:
  HSTR handle_;
};

// The text of a host string (empty for 0 or an unknown handle).
inline std::string text_of(HSTR s) {
  const char* data = HostStrData(s);
  return data == nullptr ? std::string() : std::string(data, HostStrLen(s));
}

// A locked global memory block of `size` bytes, zero-filled, freed with it.
class Block {
 public:
  explicit Block(uint32_t size) : size_(size) {
    handle_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    base_ = static_cast<uint8_t*>(GlobalLock(handle_));
  }
  ~Block() {
    GlobalUnlock(handle_);
    GlobalFree(handle_);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  uint8_t* data() { return base_; }
  std::span<uint8_t> bytes() { return {base_, size_}; }
  Bytes copy() const { return Bytes(base_, base_ + size_); }
  uint16_t u16_at(uint32_t at) { return files::load_u16(bytes(), at); }
  int16_t i16_at(uint32_t at) { return files::load_i16(bytes(), at); }
  uint32_t u32_at(uint32_t at) { return files::load_u32(bytes(), at); }
  void set_u32(uint32_t at, uint32_t v) {
    (void)files::store_u32(bytes(), at, v);
  }

 private:
  uint32_t size_;
  uint16_t handle_ = 0;
  uint8_t* base_ = nullptr;
};

// What one ODXREADNOTE call gave.
struct NoteRead {
  int code = -1;
  std::string value;  // the output variable afterwards
};

class NotesInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OrdxHookReset();
    SetCurrentTask(0);
    const char* base = std::getenv("ORDX_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::random_device entropy;  // the directory name only
    dir_ = std::filesystem::path(base != nullptr && *base ? base : "/tmp") /
           ("recmgr-notes-info-" + std::string(info->test_suite_name()) + "-" +
            info->name() + "-" + std::to_string(entropy()));
    std::filesystem::create_directories(dir_);
    blocks_before_ = OrdxLiveBlocks();
    strings_before_ = OrdxLiveStrings();
    files_before_ = OrdxOpenFiles();
  }

  void TearDown() override {
    OrdxHookReset();
    SetCurrentTask(0);
    for (int16_t handle : opened_) (void)ODXCLOSE(&handle);
    {
      frame::FrameLock lock;
      EXPECT_EQ(lifecycle::next_remembered_dataset(0), 0)
          << "a dataset was left open";
      (void)lifecycle::release_every_dataset();
      (void)frame::library_handle_table().close_task(nullptr);
    }
    EXPECT_EQ(OrdxLiveBlocks(), blocks_before_) << "a block was left";
    EXPECT_EQ(OrdxLiveStrings(), strings_before_) << "a string was left";
    EXPECT_EQ(OrdxOpenFiles(), files_before_) << "a file was left open";
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

 public:
  std::string base(const std::string& name = "ds") const {
    return (dir_ / name).string();
  }
  std::string file(char letter, const std::string& name = "ds") const {
    return base(name) + ".OX" + letter;
  }
  Bytes read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in),
            std::istreambuf_iterator<char>()};
  }

  int create(int16_t key_length, const std::string& layout,
             const std::string& name = "ds") const {
    const HostText p(base(name));
    const HostText l(layout);
    return ODXCREATE(p.get(), &key_length, l.get());
  }
  // Opens dataset `name`; the fixture closes it at the end unless the test
  // closed it with close().
  int open(int16_t& handle, const std::string& name = "ds") {
    const HostText p(base(name));
    const int rc = ODXOPEN(p.get(), &handle);
    if (rc == 0) opened_.push_back(handle);
    return rc;
  }
  // Creates and opens dataset `name`; fails the test when either fails.
  int16_t make(int16_t key_length, const std::string& layout,
               const std::string& name = "ds") {
    EXPECT_EQ(create(key_length, layout, name), 0);
    int16_t handle = 0;
    EXPECT_EQ(open(handle, name), 0);
    return handle;
  }
  int close(int16_t handle) {
    std::erase(opened_, handle);
    return ODXCLOSE(&handle);
  }
  int flush(int16_t handle) const { return ODXFLUSH(&handle); }

  // The note exports with host strings made for the call.
  static int write_note(int16_t handle, const std::string& name,
                        const std::string& value) {
    const HostText n(name);
    const HostText v(value);
    return ODXWRITENOTE(&handle, n.get(), v.get());
  }
  // ODXREADNOTE into a fresh variable holding "?" (so that an untouched
  // one shows).
  static NoteRead read_note(int16_t handle, const std::string& name) {
    const HostText n(name);
    const HostText out("?");
    NoteRead r;
    r.code = ODXREADNOTE(&handle, n.get(), out.get());
    r.value = text_of(out.get());
    return r;
  }

  // The header of dataset `name` as its map file holds it.
  Bytes header(const std::string& name = "ds") const {
    Bytes map = read(file('M', name));
    map.resize(files::kHeaderSize);
    return map;
  }
  uint32_t header_u32(std::size_t offset, const std::string& name = "ds") {
    return files::load_u32(header(name), offset);
  }
  // The notes area with its two counters, as the map file holds it.
  Bytes notes_bytes(const std::string& name = "ds") const {
    const Bytes h = header(name);
    return Bytes(h.begin() + files::kNotesUsedOffset,
                 h.begin() + files::kModificationCountOffset);
  }

  // Runs `body` on the attached control block of `handle`, then detaches
  // it. Returns the detach's code (-1 when the attach failed).
  template <typename Body>
  static int with_block(int16_t handle, Body body) {
    frame::FrameLock lock;
    const auto h = static_cast<uint16_t>(handle);
    files::ControlBlock* cb = lifecycle::attach_dataset(h);
    EXPECT_NE(cb, nullptr);
    if (cb == nullptr) return -1;
    body(*cb);
    return lifecycle::detach_dataset(h, 0);
  }

  // The structural checker's findings for the closed dataset `name`, one
  // line each (empty when it is sound).
  std::string check(const std::string& name = "ds") const {
    std::string out;
    for (const auto& p :
         check::check_dataset(check::dataset_files(file('D', name)))) {
      out += std::string(check::problem_kind_name(p.kind)) + ": " + p.message +
             "\n";
    }
    return out;
  }

  std::filesystem::path dir_;
  std::vector<int16_t> opened_;
  uint32_t blocks_before_ = 0;
  uint32_t strings_before_ = 0;
  uint32_t files_before_ = 0;
};

}  // namespace recmgr::notes_info::testing

#endif  // ORDX_TESTS_RECMGR_NOTES_INFO_NOTES_INFO_FIXTURE_H
