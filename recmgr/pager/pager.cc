// recmgr/pager/pager.cc - the pager of an open dataset. Part of the pager.
#include "recmgr/pager/pager.h"

#include <array>
#include <new>
#include <optional>
#include <string>

#include "recmgr/codes/return_codes.h"
#include "recmgr/files/dataset_names.h"
#include "recmgr/files/file_access.h"
#include "recmgr/files/file_probes.h"
#include "recmgr/format/log_state.h"
#include "recmgr/pager/disk_state.h"
#include "recmgr/pager/file_image.h"
#include "recmgr/pager/journal.h"

namespace recmgr::pager {

namespace {

using files::ControlBlock;

constexpr std::array<format::FileKind, format::kFileKinds> kKinds = {
    format::FileKind::kData, format::FileKind::kFirstKey,
    format::FileKind::kMap};

}  // namespace

struct Pager {
  explicit Pager(std::string log_path) : journal(std::move(log_path)) {}

  std::array<FileImage, format::kFileKinds> images;
  Journal journal;
  format::LogRecordBuilder record;
  // The files' state as last forced to the disk, which the log's next
  // generation starts from; read from the disk when not known.
  std::optional<format::DatasetState> base;
  // A checkpoint failed: nothing more is written to the files, and the
  // log is kept (see pager.h).
  bool failed = false;
  // A write or sync of the log failed: its bytes on the disk may not be
  // what was written.
  bool logSuspect = false;
};

namespace {

Pager* pager_of(const ControlBlock& cb) { return cb.pager; }

uint16_t handle_of(const ControlBlock& cb, format::FileKind file) {
  switch (file) {
    case format::FileKind::kData:
      return cb.dataFile;
    case format::FileKind::kFirstKey:
      return cb.indexFile;
    case format::FileKind::kMap:
      return cb.mapFile;
  }
  return 0;
}

// The image of `file`, its length known; null when it cannot be learnt.
FileImage* ready_image(ControlBlock& cb, format::FileKind file) {
  FileImage& image = pager_of(cb)->images[static_cast<std::size_t>(file)];
  return image.ready(handle_of(cb, file)) ? &image : nullptr;
}

std::size_t total(const Pager& pager, std::size_t (FileImage::*count)() const) {
  std::size_t sum = 0;
  for (const FileImage& image : pager.images) sum += (image.*count)();
  return sum;
}

// Frees clean blocks while more than the limit are held.
void keep_within_limit(Pager& pager) {
  std::size_t held = total(pager, &FileImage::cached_blocks);
  if (held <= kCachedBlockLimit) return;
  std::size_t excess = held - kCachedBlockLimit * 3 / 4;
  for (FileImage& image : pager.images) {
    if (excess == 0) break;
    excess -= image.evict(excess);
  }
}

// Direct transfers for a block without a pager.
bool seek_direct(uint16_t file, uint32_t offset) {
  const auto target = static_cast<int32_t>(offset);
  return file != 0 && offset <= INT32_MAX &&
         files::file_seek(file, target, files::kSeekStart) == target;
}

// The call's record in pager.record: its changes, after `base` when the
// record is its generation's first. Throws std::bad_alloc.
void build_call_record(Pager& pager, const format::DatasetState* base) {
  pager.journal.begin_record(pager.record, base);
  for (const format::FileKind kind : kKinds) {
    pager.images[static_cast<std::size_t>(kind)].log_call_changes(kind,
                                                                  pager.record);
  }
  if (!pager.record.empty()) (void)pager.record.finish();
}

// The code of a log record that could not be written: 11 when the disk is
// full, 13 when the log's name is taken (a symbolic link or another file
// appeared there), else 14.
int append_failure() {
  switch (files::last_dos_error()) {
    case DOS_ERROR_HANDLE_DISK_FULL:
      return kOrdDiskFull;
    case DOS_ERROR_FILE_EXISTS:
    case DOS_ERROR_STOPPED_ON_SYMLINK:
      return kOrdDosError;
    default:
      return kOrdDiskError;
  }
}

// The state of the files once the image is written into them. Throws
// std::bad_alloc.
std::optional<format::DatasetState> image_state(ControlBlock& cb) {
  std::array<int64_t, format::kFileKinds> lengths{};
  for (const format::FileKind kind : kKinds) {
    lengths[static_cast<std::size_t>(kind)] = length(cb, kind);
  }
  const int64_t map_length =
      lengths[static_cast<std::size_t>(format::FileKind::kMap)];
  if (lengths[0] < 0 || map_length < 0 ||
      map_length > format::kLongestMapFile) {
    return std::nullopt;
  }
  std::vector<uint8_t> map(static_cast<std::size_t>(map_length));
  if (read(cb, format::FileKind::kMap, 0, map) != map_length)
    return std::nullopt;
  const int64_t first_key = lengths[1];
  return format::state_of(static_cast<uint32_t>(lengths[0]),
                          cb.indexFile == 0 || first_key < 0
                              ? format::kNoFirstKeyFile
                              : static_cast<uint32_t>(first_key),
                          map);
}

// Writes every image's committed changes into its file and forces the
// files written to the disk. False on the first failure.
bool write_files(ControlBlock& cb,
                 const std::array<bool, format::kFileKinds>& written) {
  for (const format::FileKind kind : kKinds) {
    const auto i = static_cast<std::size_t>(kind);
    if (written[i] &&
        !pager_of(cb)->images[i].write_back(handle_of(cb, kind))) {
      return false;
    }
  }
  for (const format::FileKind kind : kKinds) {
    const auto i = static_cast<std::size_t>(kind);
    if (written[i] && files::file_commit(handle_of(cb, kind)) != 0) {
      return false;
    }
  }
  return true;
}

// The records of the blocks moves wrote into go in pieces of about this
// size, so that a checkpoint holds no more than one in memory.
constexpr std::size_t kMovedBlocksRecord = std::size_t{256} << 10;

// The log's bytes a checkpoint appends once the call in progress is kept:
// the blocks moves wrote into, whole, and the target mark. The room for
// them is taken with the call's record, so a checkpoint never finds the
// disk full.
uint64_t checkpoint_records(const Pager& pager) {
  constexpr uint64_t kRecordFrame =
      format::kRecordHeadSize + format::kRecordTailSize;
  constexpr uint64_t kBlockEntry =
      format::kEntryHeadSize + FileImage::kBlockSize;
  uint64_t blocks = 0;
  for (const FileImage& image : pager.images) {
    blocks += image.moved_blocks_after_call();
  }
  // A record of blocks per kMovedBlocksRecord bytes, and per file.
  const uint64_t records =
      blocks * kBlockEntry / kMovedBlocksRecord + 1 + format::kFileKinds;
  return records * kRecordFrame + blocks * kBlockEntry + kRecordFrame +
         format::kEntryHeadSize + format::kStateSize;
}

// Appends records of every block a move wrote into since the files were
// last written, whole, so that a replay over files part-way through the
// checkpoint puts them right (log_format.h). False when one cannot be
// written. Throws std::bad_alloc.
bool append_moved_blocks(Pager& pager) {
  for (const format::FileKind kind : kKinds) {
    const FileImage& image = pager.images[static_cast<std::size_t>(kind)];
    uint32_t next = 0;
    for (bool done = false; !done;) {
      pager.journal.begin_record(pager.record, nullptr);
      done =
          image.log_moved_blocks(kind, pager.record, next, kMovedBlocksRecord);
      if (!pager.record.empty() &&
          !pager.journal.append(pager.record.finish())) {
        return false;
      }
    }
  }
  return true;
}

// Puts the pager into its failed state; returns the code of a checkpoint
// that failed.
int fail(Pager& pager) {
  pager.failed = true;
  return kOrdDiskError;
}

}  // namespace

int start_pager(ControlBlock& cb) {
  std::array<char, ORDX_PATH_MAX> log_path{};
  if (files::sibling_name(cb.dataPath, files::kJournalLetter, log_path) != 0) {
    return kOrdDosError;
  }
  auto* pager = new (std::nothrow) Pager(std::string(log_path.data()));
  if (pager == nullptr) return kOrdOutOfMemory;
  cb.pager = pager;
  return 0;
}

void stop_pager(ControlBlock& cb) {
  delete pager_of(cb);
  cb.pager = nullptr;
}

int64_t read(ControlBlock& cb, format::FileKind file, uint32_t offset,
             std::span<uint8_t> out) {
  if (cb.pager == nullptr) {
    const uint16_t handle = handle_of(cb, file);
    if (!seek_direct(handle, offset)) return -1;
    return files::file_read_long(handle, out.data(),
                                 static_cast<int32_t>(out.size()));
  }
  FileImage* image = ready_image(cb, file);
  if (image == nullptr) return -1;
  const int64_t got = image->read(handle_of(cb, file), offset, out);
  keep_within_limit(*pager_of(cb));
  return got;
}

bool write(ControlBlock& cb, format::FileKind file, uint32_t offset,
           std::span<const uint8_t> bytes) {
  if (cb.pager == nullptr) {
    const uint16_t handle = handle_of(cb, file);
    const auto count = static_cast<int32_t>(bytes.size());
    return seek_direct(handle, offset) && !bytes.empty() &&
           files::file_write_long(handle, bytes.data(), count) == count;
  }
  FileImage* image = ready_image(cb, file);
  return image != nullptr && image->write(handle_of(cb, file), offset, bytes);
}

void note_move(ControlBlock& cb, format::FileKind file,
               const format::LogMove& move) {
  if (cb.pager == nullptr) return;
  if (FileImage* image = ready_image(cb, file)) image->note_move(move);
}

bool set_length(ControlBlock& cb, format::FileKind file, uint32_t length) {
  if (cb.pager == nullptr) {
    const uint16_t handle = handle_of(cb, file);
    const uint8_t nothing = 0;
    return seek_direct(handle, length) &&
           files::file_write(handle, &nothing, 0) == 0;
  }
  FileImage* image = ready_image(cb, file);
  if (image == nullptr || length > INT32_MAX) return false;
  image->set_length(length);
  return true;
}

int64_t length(ControlBlock& cb, format::FileKind file) {
  if (cb.pager == nullptr) {
    const uint16_t handle = handle_of(cb, file);
    return handle == 0 ? -1 : files::file_seek(handle, 0, files::kSeekEnd);
  }
  const FileImage* image = ready_image(cb, file);
  return image == nullptr ? -1 : int64_t{image->length()};
}

std::size_t drop_clean_blocks(ControlBlock& cb) {
  Pager* pager = pager_of(cb);
  if (pager == nullptr) return 0;
  std::size_t freed = 0;
  for (FileImage& image : pager->images) freed += image.evict(SIZE_MAX);
  return freed;
}

bool marked_sound(ControlBlock& cb, format::FileKind file, uint32_t offset,
                  uint32_t length) {
  if (cb.pager == nullptr) return false;
  const FileImage* image = ready_image(cb, file);
  return image != nullptr && image->marked_sound(offset, length);
}

void mark_sound(ControlBlock& cb, format::FileKind file, uint32_t offset,
                uint32_t length) {
  if (cb.pager == nullptr) return;
  if (FileImage* image = ready_image(cb, file)) {
    image->mark_sound(offset, length);
  }
}

bool call_changed(const ControlBlock& cb) {
  const Pager* pager = pager_of(cb);
  if (pager == nullptr) return false;
  for (const FileImage& image : pager->images) {
    if (image.changed_in_call()) return true;
  }
  return false;
}

int commit_call(ControlBlock& cb) {
  Pager* pager = pager_of(cb);
  if (pager == nullptr || !call_changed(cb)) return 0;
  if (pager->failed) {
    undo_call(cb);
    return kOrdDiskError;
  }
  const bool first = pager->journal.starts_generation();
  if (first && !pager->base) {
    pager->base = read_disk_state(cb.dataFile, cb.indexFile, cb.mapFile);
    if (!pager->base) {
      undo_call(cb);
      return kOrdDiskError;
    }
  }
  // The room the files will need once the call is written into them, or
  // replayed from the log, is taken before the call is logged.
  for (const format::FileKind kind : kKinds) {
    FileImage& image = pager->images[static_cast<std::size_t>(kind)];
    const uint16_t handle = handle_of(cb, kind);
    if (handle != 0 && !image.reserve(handle)) {
      undo_call(cb);
      return append_failure();
    }
  }
  try {
    build_call_record(*pager, first ? &*pager->base : nullptr);
  } catch (const std::bad_alloc&) {
    // Caught here, not at the export guard: the call's changes must be
    // undone before it answers 12, or they would stand without a record.
    undo_call(cb);
    return kOrdOutOfMemory;
  }
  if (!pager->record.empty() &&
      !pager->journal.append(pager->record.bytes(),
                             checkpoint_records(*pager))) {
    undo_call(cb);
    return append_failure();
  }
  for (FileImage& image : pager->images) image.keep_call();
  // A checkpoint when a bound is passed, or before the log outgrows the
  // room the disk has left. A failure of it leaves the dataset failed; the
  // call is in the log and in memory all the same.
  if (pager->journal.size() > kLogSizeLimit ||
      total(*pager, &FileImage::dirty_blocks) > kDirtyBlockLimit ||
      !pager->journal.reserve_ahead()) {
    (void)checkpoint(cb);
  }
  keep_within_limit(*pager);
  return 0;
}

void undo_call(ControlBlock& cb) {
  Pager* pager = pager_of(cb);
  if (pager == nullptr) return;
  for (FileImage& image : pager->images) image.undo_call();
}

int checkpoint(ControlBlock& cb) {
  Pager* pager = pager_of(cb);
  if (pager == nullptr) return 0;
  if (pager->failed) return kOrdDiskError;
  std::array<bool, format::kFileKinds> written{};
  for (const format::FileKind kind : kKinds) {
    written[static_cast<std::size_t>(kind)] =
        pager->images[static_cast<std::size_t>(kind)].needs_write_back();
  }
  const bool logged = pager->journal.has_records();
  if (!logged && written == std::array<bool, format::kFileKinds>{}) return 0;
  std::optional<format::DatasetState> target;
  bool images = true;
  try {
    target = image_state(cb);
    if (target && logged) images = append_moved_blocks(*pager);
  } catch (const std::bad_alloc&) {
    // Nothing is written to the files yet: the checkpoint does not start,
    // and they stay as they were; the log gains no target.
    return kOrdOutOfMemory;
  }
  if (!target) return kOrdDiskError;
  if (!images || (logged && !pager->journal.append_target(*target))) {
    return fail(*pager);
  }
  if (logged && !pager->journal.sync()) {
    pager->logSuspect = true;
    return fail(*pager);
  }
  if (!write_files(cb, written)) return fail(*pager);
  for (FileImage& image : pager->images) image.settle();
  pager->base = target;
  // A log that cannot be emptied stays whole and forced: it names the
  // state the files now hold as its target, so a replay changes nothing.
  if (!pager->journal.reset()) return fail(*pager);
  return 0;
}

bool failed(const ControlBlock& cb) {
  const Pager* pager = pager_of(cb);
  return pager != nullptr && pager->failed;
}

bool secure_log(ControlBlock& cb) {
  Pager* pager = pager_of(cb);
  if (pager == nullptr || !pager->failed || !pager->logSuspect) return true;
  if (!pager->base) return false;
  try {
    const std::optional<format::DatasetState> target = image_state(cb);
    if (!target || !pager->journal.restart()) return false;
    pager->journal.begin_record(pager->record, &*pager->base);
    for (const format::FileKind kind : kKinds) {
      pager->images[static_cast<std::size_t>(kind)].log_unsettled(
          kind, pager->record);
    }
    if (!pager->journal.append(pager->record.finish()) ||
        !pager->journal.append_target(*target) || !pager->journal.sync()) {
      return false;
    }
  } catch (const std::bad_alloc&) {
    // The log is not secured: the close keeps the dataset open rather than
    // lose what the log holds, as for any other failure here.
    return false;
  }
  pager->logSuspect = false;
  return true;
}

int give_back_space(ControlBlock& cb) {
  Pager* pager = pager_of(cb);
  if (pager == nullptr || pager->failed) return 0;
  int result = 0;
  for (const format::FileKind kind : kKinds) {
    const uint16_t handle = handle_of(cb, kind);
    if (handle != 0 &&
        !pager->images[static_cast<std::size_t>(kind)].give_back_space(
            handle)) {
      result = kOrdDiskError;
    }
  }
  return result;
}

int remove_log(ControlBlock& cb) {
  Pager* pager = pager_of(cb);
  if (pager == nullptr || !pager->journal.made()) return 0;
  if (!pager->journal.remove()) return kOrdDosError;
  return files::commit_directory_of(cb.dataPath) == 0 ? 0 : kOrdDosError;
}

}  // namespace recmgr::pager
