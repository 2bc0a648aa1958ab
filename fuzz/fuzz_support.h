// fuzz/fuzz_support.h - what the fuzz targets share: a check that aborts
// (so that libFuzzer reports the input), a private scratch directory, host
// strings and record variables that free themselves, the reader of a
// fuzzer's bytes, and the leak check of the platform's tables.
#ifndef ORDX_FUZZ_FUZZ_SUPPORT_H
#define ORDX_FUZZ_FUZZ_SUPPORT_H

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "include/ordxhost.h"
#include "platform/test_hooks.h"

namespace ordx_fuzz {

// Prints what went wrong and aborts: a divergence is a finding.
[[noreturn]] inline void fail(const char* file, int line,
                              const std::string& what) {
  std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", file, line,
               what.c_str());
  std::fflush(stderr);
  std::abort();
}

#define FUZZ_CHECK(cond, what)                                                 \
  do {                                                                         \
    if (!(cond))                                                               \
      ::ordx_fuzz::fail(__FILE__, __LINE__, std::string(#cond ": ") + (what)); \
  } while (0)

// One directory of the process's own under $TMPDIR (else /tmp), made at the
// first call and removed at exit.
inline const std::string& scratch_dir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != 0 ? base : "/tmp") +
        "/ordx-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      fail(__FILE__, __LINE__, "cannot make a scratch directory");
    }
    static std::string kept;
    kept = pattern;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(kept, ec);
    });
    return pattern;
  }();
  return dir;
}

// Removes everything inside the scratch directory.
inline void empty_scratch_dir() {
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator(scratch_dir(), ec)) {
    std::filesystem::remove_all(entry.path(), ec);
  }
}

// Makes `bytes` the whole content of `path`.
inline void write_file(const std::string& path, const uint8_t* bytes,
                       std::size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr, path);
  FUZZ_CHECK(size == 0 || std::fwrite(bytes, 1, size, f) == size, path);
  FUZZ_CHECK(std::fclose(f) == 0, path);
}

// A host string holding `text`, freed when it goes out of scope.
class HostText {
 public:
  explicit HostText(std::string_view text)
      : handle_(HostStrNew(text.data(), static_cast<uint16_t>(text.size()))) {
    FUZZ_CHECK(handle_ != 0, "cannot make a host string");
  }
  ~HostText() { HostStrFree(handle_); }
  HostText(const HostText&) = delete;
  HostText& operator=(const HostText&) = delete;
  HSTR get() const { return handle_; }
  std::string text() const {
    const char* data = HostStrData(handle_);
    return data == nullptr ? std::string()
                           : std::string(data, HostStrLen(handle_));
  }

 private:
  HSTR handle_;
};

// The text of a host string (empty for 0 or an unknown handle).
inline std::string text_of(HSTR s) {
  const char* data = HostStrData(s);
  return data == nullptr ? std::string() : std::string(data, HostStrLen(s));
}

// A zeroed, locked global block of `size` (at least 1) bytes, freed with the
// host strings whose handles lie at `string_offsets` in it.
class Block {
 public:
  explicit Block(uint32_t size, std::vector<uint32_t> string_offsets = {})
      : size_(size == 0 ? 1 : size), strings_(std::move(string_offsets)) {
    handle_ = GlobalAlloc(GHND, size_);
    FUZZ_CHECK(handle_ != 0, "cannot make a global block");
    base_ = static_cast<uint8_t*>(GlobalLock(handle_));
    FUZZ_CHECK(base_ != nullptr, "cannot lock a global block");
  }
  ~Block() {
    for (uint32_t at : strings_) {
      uint32_t h = 0;
      std::memcpy(&h, base_ + at, 4);
      HostStrFree(h);
    }
    GlobalUnlock(handle_);
    GlobalFree(handle_);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  uint8_t* data() { return base_; }
  uint32_t size() const { return size_; }
  const std::vector<uint32_t>& strings() const { return strings_; }

 private:
  uint32_t size_;
  std::vector<uint32_t> strings_;
  uint16_t handle_ = 0;
  uint8_t* base_ = nullptr;
};

// Reads a fuzzer's bytes front to back; past their end every read gives 0
// (or the empty text).
class Input {
 public:
  Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  std::size_t left() const { return empty() ? 0 : size_ - pos_; }
  uint8_t u8() { return empty() ? 0 : data_[pos_++]; }
  uint16_t u16() {
    const uint16_t lo = u8();
    return static_cast<uint16_t>(lo | (u8() << 8));
  }
  // A text of a length byte and that many bytes (fewer at the end).
  std::string text() { return bytes(u8()); }
  // A text with a 16-bit length.
  std::string long_text() { return bytes(u16()); }
  std::string bytes(std::size_t n) {
    n = n < left() ? n : left();
    std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return out;
  }
  std::string rest() { return bytes(left()); }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// The platform's live blocks, strings and open files; a run must leave
// them as it found them.
struct Live {
  uint32_t blocks = OrdxLiveBlocks();
  uint32_t strings = OrdxLiveStrings();
  uint32_t files = OrdxOpenFiles();
  void expect_same(const char* file, int line) const {
    const Live now;
    if (now.blocks != blocks || now.strings != strings || now.files != files) {
      fail(file, line,
           "platform leak: blocks " + std::to_string(blocks) + " -> " +
               std::to_string(now.blocks) + ", strings " +
               std::to_string(strings) + " -> " + std::to_string(now.strings) +
               ", files " + std::to_string(files) + " -> " +
               std::to_string(now.files));
    }
  }
};

}  // namespace ordx_fuzz

#endif  // ORDX_FUZZ_FUZZ_SUPPORT_H
