// recmgr/files/file_access.cc - the platform's file functions under the
// retry rule. Part of the file layer.
#include "recmgr/files/file_access.h"

#include <chrono>
#include <thread>

#include "platform/dos.h"

namespace recmgr::files {

namespace {

inline constexpr uint16_t kTransferFailed = 0xFFFF;

// Makes `call` at most twice: a second time only when the first failed
// (returned -1) with an extended error of 32 or above.
template <typename Call>
auto with_retry(Call call) {
  auto result = call();
  if (result != -1 || last_dos_error() < kFirstRetriedError) return result;
  return call();
}

// The transfers: at the recorded position, once more after a failure of
// 32 or above, back at that position. `transfer` returns the count moved,
// or `failed`.
template <typename Count, typename Transfer>
Count transfer_with_retry(HFILE file, Count failed, Transfer transfer) {
  const int32_t start = file_seek(file, 0, kSeekCurrent);
  if (start == -1) return -1;
  Count count = transfer();
  if (count != failed) return count;
  if (last_dos_error() < kFirstRetriedError) return -1;
  if (file_seek(file, start, kSeekStart) == -1) return -1;
  count = transfer();
  return count == failed ? -1 : count;
}

// The 16-bit transfers report a failure as 0xFFFF.
template <typename Transfer>
int short_transfer_with_retry(HFILE file, Transfer transfer) {
  return transfer_with_retry<int>(file, kTransferFailed, transfer);
}

}  // namespace

HFILE file_open(const char* path, int mode) {
  return with_retry([&] { return _lopen(path, mode); });
}

HFILE file_open_held(const char* path, int mode) {
  constexpr int kAttempts = 100;
  constexpr auto kPause = std::chrono::milliseconds(1);
  for (int attempt = 1;; ++attempt) {
    const HFILE file = file_open(path, mode);
    if (file != HFILE_ERROR) return file;
    const uint16_t error = last_dos_error();
    if (!is_held(error) || attempt == kAttempts) {
      return file;
    }
    std::this_thread::sleep_for(kPause);
  }
}

HFILE file_create(const char* path, int attribute) {
  return with_retry([&] { return _lcreat(path, attribute); });
}

HFILE file_open_no_follow(const char* path, int mode) {
  return with_retry([&] { return DosOpenNoFollow(path, mode); });
}

HFILE file_create_new(const char* path) { return DosCreateNew(path); }

int file_close(HFILE file) {
  return with_retry([&] { return _lclose(file); });
}

int32_t file_seek(HFILE file, int32_t offset, int origin) {
  return with_retry([&] { return _llseek(file, offset, origin); });
}

int file_read(HFILE file, void* buffer, uint16_t count) {
  return short_transfer_with_retry(
      file, [&] { return static_cast<int>(_lread(file, buffer, count)); });
}

int file_write(HFILE file, const void* buffer, uint16_t count) {
  return short_transfer_with_retry(
      file, [&] { return static_cast<int>(_lwrite(file, buffer, count)); });
}

int32_t file_read_long(HFILE file, void* buffer, int32_t count) {
  return transfer_with_retry<int32_t>(
      file, -1, [&] { return _hread(file, buffer, count); });
}

int32_t file_write_long(HFILE file, const void* buffer, int32_t count) {
  return transfer_with_retry<int32_t>(
      file, -1, [&] { return _hwrite(file, buffer, count); });
}

int file_commit(HFILE file) { return DosCommitFile(file) == 0 ? 0 : -1; }

int file_reserve(HFILE file, uint32_t length) {
  return DosReserveSpace(file, length) == 0 ? 0 : -1;
}

int file_delete(const char* path) {
  return with_retry([&] {
    OFSTRUCT work{};
    return OpenFile(path, &work, OF_DELETE);
  });
}

int file_rename(const char* from, const char* to) {
  return with_retry([&] { return DosRenameFile(from, to) == 0 ? 0 : -1; });
}

uint16_t last_dos_error() { return DosExtendedError(); }

}  // namespace recmgr::files
