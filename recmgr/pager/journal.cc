// recmgr/pager/journal.cc - the log file of an open dataset. Part of the
// pager.
#include "recmgr/pager/journal.h"

#include <atomic>
#include <chrono>

#include "platform/dos.h"
#include "recmgr/files/file_access.h"
#include "recmgr/files/file_probes.h"

namespace recmgr::pager {

namespace {

// Sets the file's length to `length` and its position there.
bool cut_to(uint16_t file, uint64_t length) {
  const auto target = static_cast<int32_t>(length);
  const uint8_t nothing = 0;
  return files::file_seek(file, target, files::kSeekStart) == target &&
         files::file_write(file, &nothing, 0) == 0;
}

}  // namespace

uint32_t fresh_generation() {
  static std::atomic<uint64_t> counter{0};
  uint64_t x =
      static_cast<uint64_t>(
          std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (uint64_t{DosProcessId()} << 32) ^
      (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL);
  // splitmix64's finaliser spreads every input bit over the result.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  x ^= x >> 31;
  return static_cast<uint32_t>(x);
}

Journal::Journal(std::string path)
    : path_(std::move(path)), generation_(fresh_generation()) {}

Journal::~Journal() {
  if (file_ != 0) (void)files::file_close(file_);
}

void Journal::begin_record(format::LogRecordBuilder& record,
                           const format::DatasetState* base) const {
  record.begin(generation_, sequence_ + 1);
  if (sequence_ == 0 && base != nullptr) {
    record.add_state(format::EntryKind::kBaseState,
                     format::encode_state(*base));
  }
}

bool Journal::append_target(const format::DatasetState& target) {
  format::LogRecordBuilder mark;
  mark.begin(generation_, sequence_ + 1);
  mark.add_state(format::EntryKind::kTargetState, format::encode_state(target));
  return append(mark.finish());
}

bool Journal::make_room(uint64_t bytes) {
  const uint64_t need = size_ + bytes;
  if (reserved_ >= need) return true;
  for (const uint64_t want : {need + kLogHeadroom, need}) {
    if (want <= INT32_MAX &&
        files::file_reserve(file_, static_cast<uint32_t>(want)) == 0) {
      reserved_ = want;
      return true;
    }
  }
  return false;
}

bool Journal::reserve_ahead() {
  if (file_ == 0 || reserved_ >= size_ + kLogHeadroom) return true;
  const uint64_t want = size_ + 2 * kLogHeadroom;
  if (want > INT32_MAX ||
      files::file_reserve(file_, static_cast<uint32_t>(want)) != 0) {
    return false;
  }
  reserved_ = want;
  return true;
}

bool Journal::restart() {
  if (file_ != 0 && !cut_to(file_, 0)) return false;
  size_ = reserved_ = 0;
  sequence_ = 0;
  generation_ = fresh_generation();
  entry_committed_ = false;
  return true;
}

bool Journal::append(std::span<const uint8_t> record, uint64_t ahead) {
  if (file_ == 0) {
    // Made new, never through a symbolic link: a name that is already
    // taken (a link planted there, or any file) is refused.
    const HFILE file = files::file_create_new(path_.c_str());
    if (file == HFILE_ERROR) return false;
    file_ = static_cast<uint16_t>(file);
    size_ = reserved_ = 0;
    entry_committed_ = false;
  }
  const uint64_t end = size_ + record.size();
  if (end + ahead > INT32_MAX || !make_room(record.size() + ahead)) {
    return false;
  }
  const auto start = static_cast<int32_t>(size_);
  if (files::file_seek(file_, start, files::kSeekStart) != start) return false;
  const auto count = static_cast<int32_t>(record.size());
  if (files::file_write_long(file_, record.data(), count) != count) {
    // A torn record is cut off, so no later record follows it.
    (void)cut_to(file_, size_);
    return false;
  }
  size_ = end;
  ++sequence_;
  return true;
}

bool Journal::sync() {
  if (file_ == 0) return true;
  if (files::file_commit(file_) != 0) return false;
  if (!entry_committed_) {
    if (files::commit_directory_of(path_.c_str()) != 0) return false;
    entry_committed_ = true;
  }
  return true;
}

bool Journal::reset() {
  // The cut is forced to the disk: were it lost, the records written next
  // could land over the middle of the older ones, and a replay of the older
  // generation's head would take the files back.
  if (file_ != 0 && size_ != 0 &&
      (!cut_to(file_, 0) || files::file_commit(file_) != 0)) {
    return false;
  }
  size_ = reserved_ = 0;
  sequence_ = 0;
  generation_ = fresh_generation();
  return true;
}

bool Journal::remove() {
  if (file_ == 0) return true;
  (void)files::file_close(file_);
  file_ = 0;
  size_ = 0;
  sequence_ = 0;
  return files::file_delete(path_.c_str()) != -1;
}

}  // namespace recmgr::pager
