// recmgr/pager/file_image.cc - the blocks of one dataset file. Part of the
// pager.
#include "recmgr/pager/file_image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <utility>

#include "recmgr/files/file_access.h"

namespace recmgr::pager {

namespace {

constexpr uint32_t kBlock = FileImage::kBlockSize;
// Blocks one disk write may carry: below the file layer's 65,535 bytes.
constexpr uint32_t kBlocksPerWrite = 15;

bool seek_to(uint16_t file, uint32_t offset) {
  const auto target = static_cast<int32_t>(offset);
  return files::file_seek(file, target, files::kSeekStart) == target;
}

bool set_disk_length(uint16_t file, uint32_t length) {
  const uint8_t nothing = 0;
  return seek_to(file, length) && files::file_write(file, &nothing, 0) == 0;
}

uint64_t load_word(const uint8_t* bytes) {
  uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The first offset from `at` below `limit` where the two differ, or
// `limit`; 32, then 8 bytes at a time over a stretch that agrees.
uint32_t next_difference(const uint8_t* before, const uint8_t* now, uint32_t at,
                         uint32_t limit) {
  while (at + 32 <= limit) {
    const uint64_t differ =
        (load_word(before + at) ^ load_word(now + at)) |
        (load_word(before + at + 8) ^ load_word(now + at + 8)) |
        (load_word(before + at + 16) ^ load_word(now + at + 16)) |
        (load_word(before + at + 24) ^ load_word(now + at + 24));
    if (differ != 0) break;
    at += 32;
  }
  while (at + 8 <= limit && load_word(before + at) == load_word(now + at)) {
    at += 8;
  }
  while (at < limit && before[at] == now[at]) ++at;
  return at;
}

// The blocks a range of bytes lies in, first and last.
std::pair<uint32_t, uint32_t> blocks_of(uint32_t start, uint32_t length) {
  return {start / kBlock, (start + length - 1) / kBlock};
}

// Agreeing bytes in a row that end a logged range: joining ranges closer
// than this costs less than an entry head of its own.
constexpr uint32_t kGap = format::kEntryHeadSize;
// A run of kGap agreeing bytes cannot lie inside one word of eight, so
// next_gap needs only each word's agreeing bytes at its two ends.
static_assert(kGap > 6);

// The agreeing bytes at the start and at the end of an eight-byte stretch
// whose exclusive or is `differ` (not 0), in the order of the bytes.
uint32_t agreeing_at_start(uint64_t differ) {
  return static_cast<uint32_t>(std::endian::native == std::endian::little
                                   ? std::countr_zero(differ)
                                   : std::countl_zero(differ)) /
         8;
}
uint32_t agreeing_at_end(uint64_t differ) {
  return static_cast<uint32_t>(std::endian::native == std::endian::little
                                   ? std::countl_zero(differ)
                                   : std::countr_zero(differ)) /
         8;
}

// Where a range of changed bytes starting at `at` ends: the first offset
// below `limit` from which kGap bytes in a row agree, or from which all
// bytes up to `limit` agree; `limit` when the last byte differs. Eight
// bytes at a time, counting the run of agreeing bytes across words.
uint32_t next_gap(const uint8_t* before, const uint8_t* now, uint32_t at,
                  uint32_t limit) {
  uint32_t run = 0;  // agreeing bytes just before `at`
  while (at + 8 <= limit) {
    const uint64_t differ = load_word(before + at) ^ load_word(now + at);
    if (differ == 0) {
      run += 8;
      at += 8;
      if (run >= kGap) return at - run;
      continue;
    }
    if (run + agreeing_at_start(differ) >= kGap) return at - run;
    run = agreeing_at_end(differ);
    at += 8;
  }
  for (; at < limit; ++at) {
    if (before[at] != now[at]) {
      run = 0;
    } else if (++run >= kGap) {
      return at + 1 - run;
    }
  }
  return limit - run;
}

// One past the last offset in [from, limit) where the two differ, or
// `from` when none does; eight bytes at a time from the end.
uint32_t end_of_differences(const uint8_t* before, const uint8_t* now,
                            uint32_t from, uint32_t limit) {
  while (limit >= from + 8 &&
         load_word(before + limit - 8) == load_word(now + limit - 8)) {
    limit -= 8;
  }
  while (limit > from && before[limit - 1] == now[limit - 1]) --limit;
  return limit;
}

// Appends the ranges where `now` differs from `before` (bytes [from,
// limit)), joining ranges less than an entry's head apart, to `record`.
void log_differences(const uint8_t* before, const uint8_t* now, uint32_t from,
                     uint32_t limit, uint32_t base, format::FileKind kind,
                     format::LogRecordBuilder& record) {
  uint32_t at = next_difference(before, now, from, limit);
  while (at < limit) {
    const uint32_t start = at;
    const uint32_t end = next_gap(before, now, at, limit);
    record.add_bytes(kind, base + start, {now + start, end - start});
    at = next_difference(before, now, end, limit);
  }
}

}  // namespace

std::unique_ptr<uint8_t[]> FileImage::take_spare() {
  if (spares_.empty()) return std::make_unique_for_overwrite<uint8_t[]>(kBlock);
  std::unique_ptr<uint8_t[]> spare = std::move(spares_.back());
  spares_.pop_back();
  return spare;
}

void FileImage::give_back(std::unique_ptr<uint8_t[]>& bytes) {
  if (!bytes) return;
  if (spares_.size() < kSpareLimit) {
    spares_.push_back(std::move(bytes));
  } else {
    bytes.reset();
  }
}

bool FileImage::ready(uint16_t file) {
  if (known_) return true;
  if (file == 0) return false;
  const int32_t end = files::file_seek(file, 0, files::kSeekEnd);
  if (end < 0) return false;
  disk_length_ = valid_from_disk_ = length_ = committed_length_ =
      call_min_length_ = call_start_valid_ = static_cast<uint32_t>(end);
  known_ = true;
  return true;
}

bool FileImage::load(uint16_t file, uint32_t index, Block& block) {
  auto bytes = std::make_unique<uint8_t[]>(kBlock);  // zeroed
  const uint64_t start = uint64_t{index} * kBlock;
  if (start < valid_from_disk_) {
    const auto want = static_cast<uint16_t>(
        std::min<uint64_t>(kBlock, valid_from_disk_ - start));
    if (!seek_to(file, static_cast<uint32_t>(start)) ||
        files::file_read(file, bytes.get(), want) != want) {
      return false;
    }
  }
  block.bytes = std::move(bytes);
  block.sound = 0;
  ++cached_;
  return true;
}

FileImage::Block* FileImage::cached_block(uint16_t file, uint32_t index) {
  if (index >= blocks_.size()) blocks_.resize(index + 1);
  Block& block = blocks_[index];
  if (!block.bytes && !load(file, index, block)) return nullptr;
  block.referenced = true;
  return &block;
}

// The block, its span widened to cover bytes [from, to) about to change:
// their bytes from before the call are kept first.
FileImage::Block* FileImage::touched_block(uint16_t file, uint32_t index,
                                           uint32_t from, uint32_t to) {
  Block* block = cached_block(file, index);
  if (block == nullptr) return nullptr;
  uint8_t* bytes = block->bytes.get();
  if (!block->before) {
    block->before = take_spare();
    std::memcpy(block->before.get() + from, bytes + from, to - from);
    block->spanFrom = static_cast<uint16_t>(from);
    block->spanTo = static_cast<uint16_t>(to);
    touched_.push_back(index);
    return block;
  }
  uint8_t* before = block->before.get();
  if (from < block->spanFrom) {
    std::memcpy(before + from, bytes + from, block->spanFrom - from);
    block->spanFrom = static_cast<uint16_t>(from);
  }
  if (to > block->spanTo) {
    std::memcpy(before + block->spanTo, bytes + block->spanTo,
                to - block->spanTo);
    block->spanTo = static_cast<uint16_t>(to);
  }
  return block;
}

int64_t FileImage::read(uint16_t file, uint32_t offset,
                        std::span<uint8_t> out) {
  if (offset >= length_) return 0;
  const auto count =
      static_cast<uint32_t>(std::min<uint64_t>(out.size(), length_ - offset));
  uint32_t done = 0;
  while (done < count) {
    const uint32_t at = offset + done;
    const Block* block = cached_block(file, at / kBlock);
    if (block == nullptr) return -1;
    const uint32_t within = at % kBlock;
    const uint32_t n = std::min(count - done, kBlock - within);
    std::memcpy(out.data() + done, block->bytes.get() + within, n);
    done += n;
  }
  return count;
}

bool FileImage::write(uint16_t file, uint32_t offset,
                      std::span<const uint8_t> bytes) {
  const uint64_t end = uint64_t{offset} + bytes.size();
  if (end > INT32_MAX) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const uint64_t at = offset + done;
    const auto index = static_cast<uint32_t>(at / kBlock);
    const auto within = static_cast<uint32_t>(at % kBlock);
    const auto n = static_cast<uint32_t>(
        std::min<std::size_t>(bytes.size() - done, kBlock - within));
    // Only the bytes that change are taken into the call.
    const Block* held = cached_block(file, index);
    if (held == nullptr) return false;
    const uint8_t* now = held->bytes.get() + within;
    const uint8_t* incoming = bytes.data() + done;
    const uint32_t first = next_difference(now, incoming, 0, n);
    if (first < n) {
      const uint32_t end = end_of_differences(now, incoming, first, n);
      Block* block = touched_block(file, index, within + first, within + end);
      std::memcpy(block->bytes.get() + within + first, incoming + first,
                  end - first);
      block->sound = 0;
    }
    done += n;
  }
  length_ = std::max(length_, static_cast<uint32_t>(end));
  return true;
}

void FileImage::set_length(uint32_t length) {
  if (length < length_) {
    // Cached bytes past the new end become zero, so a later growth reads
    // zero there as it would from the file. Bytes past the old end are
    // zero already.
    const auto blocks_before = static_cast<uint32_t>(std::min<uint64_t>(
        blocks_.size(), (uint64_t{length_} + kBlock - 1) / kBlock));
    for (uint32_t index = length / kBlock; index < blocks_before; ++index) {
      if (!blocks_[index].bytes) continue;
      const uint32_t start = index * kBlock;
      const uint32_t from = std::max(length, start) - start;
      Block* block = touched_block(0, index, from, kBlock);  // no disk read
      std::memset(block->bytes.get() + from, 0, kBlock - from);
      block->sound = 0;
    }
    valid_from_disk_ = std::min(valid_from_disk_, length);
    call_min_length_ = std::min(call_min_length_, length);
  }
  length_ = length;
}

bool FileImage::changed_in_call() const {
  return !touched_.empty() || length_ != committed_length_ ||
         call_min_length_ != committed_length_;
}

// What touched block `index` holds in the file once the call's length
// entries are replayed, over its span: its bytes from before the call,
// zero from the least length the call set on (cut off, whatever they were
// before). The bytes from before themselves when the call cut nothing of
// the block; else a copy in `scratch`. Only the span is meaningful.
const uint8_t* FileImage::replay_base(
    uint32_t index, std::span<uint8_t, kBlock> scratch) const {
  const Block& block = blocks_[index];
  const uint8_t* before = block.before.get();
  const uint64_t start = uint64_t{index} * kBlock;
  if (call_min_length_ >= start + block.spanTo) return before;
  std::memcpy(scratch.data() + block.spanFrom, before + block.spanFrom,
              block.spanTo - block.spanFrom);
  const auto cut = static_cast<uint32_t>(
      std::max<uint64_t>(call_min_length_, start + block.spanFrom) - start);
  std::memset(scratch.data() + cut, 0, block.spanTo - cut);
  return scratch.data();
}

void FileImage::note_move(const format::LogMove& move) {
  if (move.length == 0 || move.length > format::kLongestMove ||
      move.source == move.destination ||
      uint64_t{std::max(move.source, move.destination)} + move.length >
          call_min_length_) {
    return;
  }
  const auto each_block = [&](auto visit) {
    for (const uint32_t start : {move.source, move.destination}) {
      const auto [first, last] = blocks_of(start, move.length);
      for (uint32_t index = first; index <= last; ++index) {
        visit(index, index == first ? start % kBlock : uint32_t{0});
      }
    }
  };
  bool held = true;
  each_block([&](uint32_t index, uint32_t) {
    held = held && index < blocks_.size() && blocks_[index].bytes;
  });
  if (!held) return;
  // The blocks are held until the call ends (touched, nothing changed yet),
  // so that its record can be built from their bytes before the call.
  each_block([&](uint32_t index, uint32_t within) {
    (void)touched_block(0, index, within, within);  // held: no disk read
  });
  call_moves_.push_back(move);
}

namespace {

// `move` cut into pieces that each write into one block, in the order that
// keeps memmove's meaning: from the end for a move to higher offsets, so
// that no piece reads bytes an earlier one wrote.
std::vector<format::LogMove> pieces_of(const format::LogMove& move) {
  std::vector<format::LogMove> pieces;
  uint32_t done = 0;
  while (done < move.length) {
    const uint32_t to = move.destination + done;
    const uint32_t n = std::min(move.length - done, kBlock - to % kBlock);
    pieces.push_back({move.source + done, to, n});
    done += n;
  }
  if (move.destination > move.source) {
    std::reverse(pieces.begin(), pieces.end());
  }
  return pieces;
}

}  // namespace

std::vector<format::LogMove> FileImage::chosen_moves(
    std::vector<std::pair<uint32_t, uint32_t>>* deferred) const {
  std::vector<format::LogMove> chosen;
  std::vector<std::pair<uint32_t, uint32_t>> shifted;  // this call's, by block
  std::vector<uint32_t> taken;                         // blocks moved into
  for (const format::LogMove& move : call_moves_) {
    if (uint64_t{std::max(move.source, move.destination)} + move.length >
        call_min_length_) {
      continue;
    }
    for (const format::LogMove& piece : pieces_of(move)) {
      const uint32_t index = piece.destination / kBlock;
      const bool moved =
          blocks_[index].moved ||
          std::find(taken.begin(), taken.end(), index) != taken.end();
      auto it = std::find_if(shifted.begin(), shifted.end(),
                             [&](const auto& s) { return s.first == index; });
      const uint32_t before = it == shifted.end() ? 0 : it->second;
      if (moved ||
          uint64_t{blocks_[index].shifted} + before + piece.length >= kBlock) {
        chosen.push_back(piece);
        if (!moved) taken.push_back(index);
        continue;
      }
      if (it == shifted.end()) {
        shifted.emplace_back(index, piece.length);
      } else {
        it->second += piece.length;
      }
    }
  }
  if (deferred != nullptr) *deferred = std::move(shifted);
  return chosen;
}

void FileImage::log_lengths(format::FileKind kind,
                            format::LogRecordBuilder& record) const {
  uint32_t replayed_length = committed_length_;
  if (call_min_length_ < committed_length_) {
    record.add_length(kind, call_min_length_);
    replayed_length = call_min_length_;
  }
  if (length_ != replayed_length) record.add_length(kind, length_);
}

namespace {

// Applies `move` to blocks held in `blocks`, as memmove does.
void move_within(std::map<uint32_t, std::vector<uint8_t>>& blocks,
                 const format::LogMove& move) {
  std::vector<uint8_t> moved(move.length);
  for (uint32_t done = 0; done < move.length;) {
    const uint32_t at = move.source + done;
    const uint32_t n = std::min(move.length - done, kBlock - at % kBlock);
    std::memcpy(moved.data() + done,
                blocks.at(at / kBlock).data() + at % kBlock, n);
    done += n;
  }
  for (uint32_t done = 0; done < move.length;) {
    const uint32_t at = move.destination + done;
    const uint32_t n = std::min(move.length - done, kBlock - at % kBlock);
    std::memcpy(blocks.at(at / kBlock).data() + at % kBlock,
                moved.data() + done, n);
    done += n;
  }
}

}  // namespace

bool FileImage::moved_base(const std::vector<format::LogMove>& moves,
                           MovedBase& base) const {
  for (const format::LogMove& move : moves) {
    for (const uint32_t start : {move.source, move.destination}) {
      const auto [first, last] = blocks_of(start, move.length);
      for (uint32_t index = first; index <= last; ++index) {
        if (base.contains(index)) continue;
        if (index >= blocks_.size() || !blocks_[index].bytes) return false;
        const Block& block = blocks_[index];
        std::vector<uint8_t> bytes(block.bytes.get(),
                                   block.bytes.get() + kBlock);
        if (block.before) {
          std::memcpy(bytes.data() + block.spanFrom,
                      block.before.get() + block.spanFrom,
                      block.spanTo - block.spanFrom);
        }
        base.emplace(index, std::move(bytes));
      }
    }
  }
  for (const format::LogMove& move : moves) move_within(base, move);
  for (auto& [index, bytes] : base) {
    const uint64_t start = uint64_t{index} * kBlock;
    if (call_min_length_ < start + kBlock) {
      const auto cut = static_cast<std::ptrdiff_t>(
          std::max<uint64_t>(call_min_length_, start) - start);
      std::fill(bytes.begin() + cut, bytes.end(), uint8_t{0});
    }
  }
  return true;
}

void FileImage::log_call_changes(format::FileKind kind,
                                 format::LogRecordBuilder& record) const {
  std::vector<format::LogMove> moves = chosen_moves();
  MovedBase base;
  if (!moves.empty() && !moved_base(moves, base)) {
    moves.clear();  // a block is not held: the bytes go as bytes
    base.clear();
  }
  for (const format::LogMove& move : moves) record.add_move(kind, move);
  log_lengths(kind, record);
  std::vector<uint32_t> order = touched_;
  for (const auto& entry : base) order.push_back(entry.first);
  std::sort(order.begin(), order.end());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  std::array<uint8_t, kBlock> scratch;
  for (const uint32_t index : order) {
    const Block& block = blocks_[index];
    const uint64_t start = uint64_t{index} * kBlock;
    if (start >= length_) continue;
    const auto end =
        static_cast<uint32_t>(std::min<uint64_t>(kBlock, length_ - start));
    const auto moved = base.find(index);
    // A block the moves named is compared whole: a move may have changed
    // bytes the call left as they were.
    const uint8_t* before = moved != base.end() ? moved->second.data()
                                                : replay_base(index, scratch);
    const uint32_t from = moved != base.end() ? 0 : block.spanFrom;
    const uint32_t limit =
        moved != base.end() ? end : std::min<uint32_t>(block.spanTo, end);
    if (from < limit) {
      log_differences(before, block.bytes.get(), from, limit,
                      static_cast<uint32_t>(start), kind, record);
    }
  }
}

std::size_t FileImage::moved_blocks_after_call() const {
  return moved_ + chosen_moves().size();
}

bool FileImage::log_moved_blocks(format::FileKind kind,
                                 format::LogRecordBuilder& record,
                                 uint32_t& next, std::size_t most) const {
  if (moved_ == 0) return true;
  while (next < blocks_.size()) {
    const uint32_t index = next++;
    const uint64_t start = uint64_t{index} * kBlock;
    if (!blocks_[index].moved || start >= length_) continue;
    const auto count =
        static_cast<std::size_t>(std::min<uint64_t>(kBlock, length_ - start));
    record.add_bytes(kind, static_cast<uint32_t>(start),
                     {blocks_[index].bytes.get(), count});
    if (record.bytes().size() >= most) return false;
  }
  return true;
}

void FileImage::keep_call() {
  std::vector<std::pair<uint32_t, uint32_t>> deferred;
  for (const format::LogMove& piece : chosen_moves(&deferred)) {
    Block& block = blocks_[piece.destination / kBlock];
    if (!block.moved) {
      block.moved = true;
      ++moved_;
    }
  }
  for (const auto& [index, bytes] : deferred) blocks_[index].shifted += bytes;
  call_moves_.clear();
  std::array<uint8_t, kBlock> scratch;
  for (const uint32_t index : touched_) {
    Block& block = blocks_[index];
    // A block the call cut and wrote back as it was differs from the file
    // all the same: the write-back cuts the file first.
    if (!block.dirty &&
        std::memcmp(replay_base(index, scratch) + block.spanFrom,
                    block.bytes.get() + block.spanFrom,
                    block.spanTo - block.spanFrom) != 0) {
      block.dirty = true;
      ++dirty_;
    }
    give_back(block.before);
  }
  touched_.clear();
  committed_length_ = call_min_length_ = length_;
  call_start_valid_ = valid_from_disk_;
}

void FileImage::drop(Block& block) {
  if (!block.bytes) return;
  block.bytes.reset();
  block.before.reset();
  block.referenced = false;
  block.sound = 0;
  --cached_;
}

// Clean blocks reaching past `offset` were read while the call had cut the
// file there, as zeros; the file's bytes count again once it is undone.
void FileImage::drop_loaded_past(uint32_t offset) {
  for (uint32_t index = offset / kBlock; index < blocks_.size(); ++index) {
    if (!blocks_[index].dirty && !blocks_[index].moved) drop(blocks_[index]);
  }
}

void FileImage::undo_call() {
  call_moves_.clear();
  for (const uint32_t index : touched_) {
    Block& block = blocks_[index];
    std::memcpy(block.bytes.get() + block.spanFrom,
                block.before.get() + block.spanFrom,
                block.spanTo - block.spanFrom);
    give_back(block.before);
    block.sound = 0;
  }
  touched_.clear();
  const uint32_t lowered = valid_from_disk_;
  valid_from_disk_ = call_start_valid_;
  if (lowered < call_start_valid_) drop_loaded_past(lowered);
  length_ = call_min_length_ = committed_length_;
}

template <typename Each>
bool FileImage::for_granules(uint32_t offset, uint32_t length,
                             Each each) const {
  if (length == 0 || offset % kGranule != 0 || length % kGranule != 0 ||
      uint64_t{offset} + length > length_) {
    return false;
  }
  for (uint64_t at = offset; at < uint64_t{offset} + length;) {
    const auto index = static_cast<uint32_t>(at / kBlock);
    const auto within = static_cast<uint32_t>(at % kBlock);
    const auto n = static_cast<uint32_t>(
        std::min<uint64_t>(kBlock - within, uint64_t{offset} + length - at));
    const uint32_t first = within / kGranule;
    const uint32_t count = n / kGranule;
    const uint64_t mask =
        count == 64 ? ~uint64_t{0} : ((uint64_t{1} << count) - 1) << first;
    each(index, mask);
    at += n;
  }
  return true;
}

bool FileImage::marked_sound(uint32_t offset, uint32_t length) const {
  bool all = true;
  const bool whole =
      for_granules(offset, length, [&](uint32_t index, uint64_t mask) {
        all = all && index < blocks_.size() && blocks_[index].bytes &&
              (blocks_[index].sound & mask) == mask;
      });
  return whole && all;
}

void FileImage::mark_sound(uint32_t offset, uint32_t length) {
  (void)for_granules(offset, length, [&](uint32_t index, uint64_t mask) {
    if (index < blocks_.size() && blocks_[index].bytes) {
      blocks_[index].sound |= mask;
    }
  });
}

bool FileImage::needs_write_back() const {
  return dirty_ != 0 || disk_length_ != length_ || valid_from_disk_ != length_;
}

bool FileImage::write_run(uint16_t file, uint32_t first, uint32_t count) const {
  std::vector<uint8_t> run;
  run.reserve(std::size_t{count} * kBlock);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* bytes = blocks_[first + i].bytes.get();
    run.insert(run.end(), bytes, bytes + kBlock);
  }
  const uint64_t start = uint64_t{first} * kBlock;
  if (start >= length_) return true;
  const auto size =
      static_cast<uint16_t>(std::min<uint64_t>(run.size(), length_ - start));
  return seek_to(file, static_cast<uint32_t>(start)) &&
         files::file_write(file, run.data(), size) == size;
}

bool FileImage::write_back(uint16_t file) const {
  if (!needs_write_back()) return true;
  if (file == 0) return false;
  // Bytes cut off and grown again must not come back from the disk.
  uint32_t on_disk = disk_length_;
  if (valid_from_disk_ < on_disk) {
    if (!set_disk_length(file, valid_from_disk_)) return false;
    on_disk = valid_from_disk_;
  }
  uint32_t index = 0;
  while (index < blocks_.size()) {
    if (!blocks_[index].dirty) {
      ++index;
      continue;
    }
    uint32_t count = 1;
    while (count < kBlocksPerWrite && index + count < blocks_.size() &&
           blocks_[index + count].dirty) {
      ++count;
    }
    if (!write_run(file, index, count)) return false;
    index += count;
  }
  return on_disk == length_ || set_disk_length(file, length_);
}

void FileImage::settle() {
  // Cutting the file gave back the space reserved past the cut.
  if (valid_from_disk_ < disk_length_) {
    reserved_ = std::min(reserved_, valid_from_disk_);
  }
  for (Block& block : blocks_) {
    block.dirty = block.moved = false;
    block.shifted = 0;
  }
  dirty_ = moved_ = 0;
  disk_length_ = valid_from_disk_ = call_start_valid_ = length_;
}

void FileImage::log_unsettled(format::FileKind kind,
                              format::LogRecordBuilder& record) const {
  const uint32_t kept = std::min(valid_from_disk_, disk_length_);
  if (valid_from_disk_ < disk_length_)
    record.add_length(kind, valid_from_disk_);
  if (length_ != kept) record.add_length(kind, length_);
  for (uint32_t index = 0; index < blocks_.size(); ++index) {
    const uint64_t start = uint64_t{index} * kBlock;
    if (!blocks_[index].dirty || start >= length_) continue;
    const auto count =
        static_cast<std::size_t>(std::min<uint64_t>(kBlock, length_ - start));
    record.add_bytes(kind, static_cast<uint32_t>(start),
                     {blocks_[index].bytes.get(), count});
  }
}

bool FileImage::reserve(uint16_t file) {
  if (length_ <= std::max(reserved_, disk_length_)) return true;
  // Room to grow by an eighth, at least 256 KiB, in steps of 64 KiB.
  constexpr uint64_t kStep = uint64_t{64} * 1024;
  const uint64_t ahead = std::max<uint64_t>(length_ / 8, 4 * kStep);
  const uint64_t want = std::min<uint64_t>(
      (uint64_t{length_} + ahead + kStep - 1) / kStep * kStep, INT32_MAX);
  if (files::file_reserve(file, static_cast<uint32_t>(want)) != 0) {
    return false;
  }
  reserved_ = static_cast<uint32_t>(want);
  return true;
}

bool FileImage::give_back_space(uint16_t file) {
  if (reserved_ <= length_ || needs_write_back()) return true;
  if (!set_disk_length(file, length_)) return false;
  reserved_ = length_;
  return true;
}

std::size_t FileImage::evict(std::size_t count) {
  std::size_t freed = 0;
  // Two sweeps at most: the first clears the marks of blocks used lately.
  for (std::size_t step = 0; step < 2 * blocks_.size() && freed < count;
       ++step) {
    if (hand_ >= blocks_.size()) hand_ = 0;
    Block& block = blocks_[hand_++];
    if (!block.bytes || block.dirty || block.moved || block.before) continue;
    if (block.referenced) {
      block.referenced = false;
      continue;
    }
    drop(block);
    ++freed;
  }
  return freed;
}

}  // namespace recmgr::pager
