// tests/recmgr/pager/file_image_test.cc - one file's blocks in memory over
// a real file: reads and writes across blocks and past the end, lengths cut
// and grown again, the undo of a call, the byte ranges a kept call logs,
// the write-back into the file and the eviction of clean blocks.
#include "recmgr/pager/file_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/test_hooks.h"
#include "recmgr/files/file_access.h"
#include "recmgr/format/file_overlay.h"
#include "recmgr/format/log_format.h"
#include "tests/support/scratch_fixture.h"

namespace recmgr::pager {
namespace {

using ordx_test::Bytes;

constexpr uint32_t kBlock = FileImage::kBlockSize;
// The file most tests start from: three blocks and part of a fourth.
constexpr uint32_t kDiskSize = 3 * kBlock + 1000;

// `n` bytes of a pattern that `seed` shifts; none of them is zero, so a
// byte that reads as zero was made zero.
Bytes pattern(std::size_t n, unsigned seed) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) {
    bytes[i] = static_cast<uint8_t>((i * 7 + seed) % 251 + 1);
  }
  return bytes;
}

const Bytes& disk_bytes() {
  static const Bytes bytes = pattern(kDiskSize, 0);
  return bytes;
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// One step of a call, done to the image and to a plain vector of bytes
// that models the file.
struct Op {
  enum Kind { kWrite, kSetLength, kRead, kShift } kind;
  uint32_t offset;  // for kSetLength, the length; for kShift, the source
  Bytes bytes;      // kWrite: the bytes written
  uint32_t count;   // kRead: the bytes asked for; kShift: the bytes moved
  uint32_t to = 0;  // kShift: the destination
};

Op write_op(uint32_t offset, Bytes bytes) {
  return {Op::kWrite, offset, std::move(bytes), 0};
}
Op length_op(uint32_t length) { return {Op::kSetLength, length, {}, 0}; }
Op read_op(uint32_t offset, uint32_t count) {
  return {Op::kRead, offset, {}, count};
}
// A shift as the engine makes one: noted to the image as a move, then the
// moved bytes written where they go.
Op shift_op(uint32_t from, uint32_t to, uint32_t count) {
  return {Op::kShift, from, {}, count, to};
}

void write_into(Bytes& file, uint32_t offset, std::span<const uint8_t> bytes) {
  if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size());
  std::copy(bytes.begin(), bytes.end(),
            file.begin() + static_cast<std::ptrdiff_t>(offset));
}

// The bytes a shift moves, as `model` holds them (zero past its end).
Bytes shifted_bytes(const Op& op, const Bytes& model) {
  Bytes moved(op.count, 0);
  for (uint32_t i = 0; i < op.count && op.offset + i < model.size(); ++i) {
    moved[i] = model[op.offset + i];
  }
  return moved;
}

void apply_to_model(const Op& op, Bytes& model) {
  if (op.kind == Op::kWrite) write_into(model, op.offset, op.bytes);
  if (op.kind == Op::kShift) write_into(model, op.to, shifted_bytes(op, model));
  if (op.kind == Op::kSetLength) model.resize(op.offset);  // growth: zeros
}

// The file a log's entries make of `file` when replayed into it, through
// the overlay the open's replay and the checker use.
Bytes replayed(const Bytes& file, const std::vector<uint8_t>& record) {
  format::FileOverlay overlay(file.size());
  const format::DiskRead disk = [&](uint64_t at, std::span<uint8_t> out) {
    if (at + out.size() > file.size()) return false;
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), out.size(),
                out.begin());
    return true;
  };
  const format::LogReadResult read =
      format::read_log(record, [&](const format::LogEntry& e) {
        EXPECT_TRUE(overlay.apply(e, disk));
        return true;
      });
  EXPECT_EQ(read.records, 1u);
  Bytes out(overlay.length());
  EXPECT_TRUE(overlay.read(0, out, disk));
  return out;
}

// A call made of steps, with what it shows.
struct Scenario {
  const char* note;
  std::vector<Op> ops;
};

// Calls over the file of disk_bytes(), each ending different from it.
const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      {"a write across a block boundary",
       {write_op(kBlock - 6, Bytes(20, 0x11)), read_op(kBlock - 10, 30)}},
      {"a write past the end leaves a zero gap",
       {write_op(20000, pattern(100, 3)), read_op(kDiskSize - 5, 30),
        read_op(20050, 100), read_op(20100, 1)}},
      {"writes in blocks apart",
       {write_op(10, {1, 2, 3}), write_op(2 * kBlock + 9, {4, 5})}},
      {"a shrink", {length_op(5000), read_op(4990, 100)}},
      {"a shrink then a growth, nothing cached",
       {length_op(5000), length_op(kDiskSize), read_op(0, kDiskSize)}},
      {"a shrink then a growth over cached blocks",
       {read_op(0, kDiskSize), length_op(5000), length_op(kDiskSize),
        read_op(0, kDiskSize)}},
      {"a shrink, a growth, then a block first loaded past the cut",
       {length_op(100), length_op(kDiskSize), read_op(2 * kBlock, 100),
        write_op(9000, {9, 9, 9, 9, 9})}},
      {"a shrink to nothing then a rebuild",
       {read_op(0, 10), length_op(0), write_op(0, pattern(300, 5))}},
      {"a shrink then the cut bytes written again as they were",
       {read_op(0, kDiskSize), length_op(5000),
        write_op(5000, slice(disk_bytes(), 5000, 2 * kBlock))}},
      {"a growth by the length alone", {length_op(20000), read_op(0, 20000)}},
      {"a run of blocks longer than one disk write",
       {write_op(0, pattern(20 * kBlock, 9)), read_op(0, 20 * kBlock)}},
      {"an insert's shift to the right within a block",
       {read_op(0, kBlock), shift_op(100, 160, 1000),
        write_op(100, pattern(60, 11))}},
      {"a delete's shift to the left across blocks",
       {read_op(0, kDiskSize), shift_op(kBlock + 50, kBlock - 30, 2 * kBlock),
        write_op(3 * kBlock - 10, Bytes(80, 0))}},
      {"a shift over several blocks, as in a large page",
       {read_op(0, kDiskSize), shift_op(10, 500, 2 * kBlock + 200),
        write_op(10, pattern(490, 12))}},
      {"two shifts, the second over bytes the first moved",
       {read_op(0, kDiskSize), shift_op(200, 300, 900),
        write_op(200, pattern(100, 13)), shift_op(250, 150, 800)}},
      {"a shift, then a cut below it",
       {read_op(0, kDiskSize), shift_op(kBlock, kBlock + 40, 1000),
        length_op(kBlock + 20), write_op(kBlock, {1, 2, 3})}},
      {"a shift past the end is not taken as a move",
       {read_op(0, kDiskSize), shift_op(kDiskSize - 100, kDiskSize - 50, 100)}},
      {"a shift over blocks not held is not taken as a move",
       {shift_op(kBlock + 8, kBlock + 16, 200)}},
  };
  return all;
}

class FileImageTest : public ordx_test::ScratchTest {
 protected:
  static constexpr const char* kFileName = "image.bin";

  void release() override { close_file(); }

  // A fresh image over a file that holds `content`.
  void start(const Bytes& content) {
    close_file();
    image_ = FileImage();
    write_file(kFileName, content);
    const HFILE file =
        files::file_open(path(kFileName).c_str(), files::kOpenShared);
    ASSERT_NE(file, HFILE_ERROR);
    file_ = static_cast<uint16_t>(file);
    ASSERT_TRUE(image_.ready(file_));
    ASSERT_EQ(image_.length(), content.size());
  }

  void close_file() {
    if (file_ != 0) (void)files::file_close(file_);
    file_ = 0;
  }

  // Does `op` to the image, checking a read against `model`, then to
  // `model`.
  void apply(const Op& op, Bytes& model) {
    if (op.kind == Op::kWrite) {
      ASSERT_TRUE(image_.write(file_, op.offset, op.bytes));
    } else if (op.kind == Op::kShift) {
      image_.note_move({op.offset, op.to, op.count});
      ASSERT_TRUE(image_.write(file_, op.to, shifted_bytes(op, model)));
    } else if (op.kind == Op::kSetLength) {
      image_.set_length(op.offset);
    } else {
      Bytes got(op.count, 0xCC);
      const int64_t n = image_.read(file_, op.offset, got);
      const std::size_t expected =
          op.offset >= model.size()
              ? 0
              : std::min<std::size_t>(op.count, model.size() - op.offset);
      ASSERT_EQ(n, static_cast<int64_t>(expected)) << "read at " << op.offset;
      got.resize(expected);
      EXPECT_EQ(got, slice(model, op.offset, op.offset + expected))
          << "read at " << op.offset;
    }
    apply_to_model(op, model);
  }

  void apply_all(const std::vector<Op>& ops, Bytes& model) {
    for (const Op& op : ops) apply(op, model);
  }

  // A first call, kept: one byte of block 0 changed. What follows runs on
  // committed bytes the file does not hold yet.
  Bytes keep_first_call() {
    Bytes model = disk_bytes();
    apply(write_op(100, {0x77}), model);
    image_.keep_call();
    return model;
  }

  // Every byte the image holds, read through it.
  Bytes image_content() {
    Bytes out(image_.length());
    EXPECT_EQ(image_.read(file_, 0, out), static_cast<int64_t>(out.size()));
    return out;
  }

  // The record the call in progress logs for file kind `kind`.
  std::vector<uint8_t> call_record(format::FileKind kind) const {
    format::LogRecordBuilder builder;
    builder.begin(1, 1);
    image_.log_call_changes(kind, builder);
    const auto record = builder.finish();
    return {record.begin(), record.end()};
  }

  Bytes disk() const { return read_file(kFileName); }

  FileImage image_;
  uint16_t file_ = 0;
};

TEST_F(FileImageTest, CallsReadAsTheirWritesAndLengthsSay) {
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.note);
    start(disk_bytes());
    Bytes model = disk_bytes();
    apply_all(s.ops, model);
    EXPECT_EQ(image_.length(), model.size());
    EXPECT_EQ(image_content(), model);
    EXPECT_TRUE(image_.changed_in_call());
    EXPECT_EQ(disk(), disk_bytes()) << "nothing reaches the file in a call";
  }
}

// After an undo the image is the committed one to the byte and the length,
// also where the call cut the file and then read blocks past the cut
// (those must come from the file again).
TEST_F(FileImageTest, UndoRestoresTheCommittedBytesAndLength) {
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.note);
    start(disk_bytes());
    const Bytes committed = keep_first_call();
    Bytes model = committed;
    apply_all(s.ops, model);
    image_.undo_call();
    EXPECT_FALSE(image_.changed_in_call());
    EXPECT_EQ(image_.length(), committed.size());
    EXPECT_EQ(image_content(), committed);
    ASSERT_TRUE(image_.write_back(file_));
    EXPECT_EQ(disk(), committed) << "the undone call leaves the file alone";
  }
}

// Replaying what a call logs into the committed file gives what the image
// shows, whatever the call cut, grew and wrote.
TEST_F(FileImageTest, LoggedChangesReplayIntoTheImage) {
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.note);
    start(disk_bytes());
    const Bytes committed = keep_first_call();
    Bytes model = committed;
    apply_all(s.ops, model);
    const auto record = call_record(format::FileKind::kMap);
    EXPECT_EQ(replayed(committed, record), model);
    (void)format::read_log(record, [](const format::LogEntry& e) {
      EXPECT_EQ(e.file, format::FileKind::kMap);
      return true;
    });
  }
}

// The write-back leaves the file holding exactly the image, bytes cut off
// by the call included (they must not come back from the disk); the blocks
// stay dirty until the file is settled (forced to the disk), and a write-
// back after that writes nothing; blocks read again from the file show the
// same.
TEST_F(FileImageTest, WriteBackMakesTheFileTheImage) {
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.note);
    start(disk_bytes());
    Bytes model = disk_bytes();
    apply_all(s.ops, model);
    image_.keep_call();
    EXPECT_TRUE(image_.needs_write_back());
    const std::size_t dirty = image_.dirty_blocks();
    ASSERT_TRUE(image_.write_back(file_));
    EXPECT_EQ(disk(), model);
    EXPECT_EQ(image_.dirty_blocks(), dirty) << "not yet forced";
    (void)image_.evict(SIZE_MAX);
    EXPECT_EQ(image_.cached_blocks(), dirty) << "dirty blocks stay held";
    EXPECT_EQ(image_content(), model);
    image_.settle();
    EXPECT_FALSE(image_.needs_write_back());
    EXPECT_EQ(image_.dirty_blocks(), 0u);
    OrdxHookReset();
    ASSERT_TRUE(image_.write_back(file_));
    EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 0u);
    (void)image_.evict(SIZE_MAX);
    EXPECT_EQ(image_.cached_blocks(), 0u);
    EXPECT_EQ(image_content(), model);
  }
}

// A write-back that fails at any of its disk writes reports it and leaves
// what remains for the next one, which completes the file.
TEST_F(FileImageTest, FailedWriteBackLeavesTheRestForTheNext) {
  // Disk writes: the cut, a run of 15 blocks, one of 5, the final length.
  const std::vector<Op> call = {length_op(5000),
                                write_op(0, pattern(20 * kBlock, 4)),
                                length_op(20 * kBlock + 10)};
  for (uint32_t nth = 1; nth <= 4; ++nth) {
    SCOPED_TRACE("write " + std::to_string(nth) + " fails");
    start(disk_bytes());
    Bytes model = disk_bytes();
    apply_all(call, model);
    image_.keep_call();
    OrdxHookFail(ORDX_OP_LWRITE, nth, 0, 5);
    EXPECT_FALSE(image_.write_back(file_));
    EXPECT_EQ(OrdxHookInjected(ORDX_OP_LWRITE), 1u);
    OrdxHookReset();
    EXPECT_TRUE(image_.needs_write_back());
    ASSERT_TRUE(image_.write_back(file_));
    EXPECT_EQ(disk(), model);
  }
}

// What the next call logs after a kept one: only the byte ranges that
// changed (ranges less than an entry head apart joined), and the lengths.
TEST_F(FileImageTest, LogsOnlyTheChangedRangesAndTheLengths) {
  const auto changed = [](uint32_t offset, std::size_t n) {
    Bytes bytes = slice(disk_bytes(), offset, offset + n);
    for (uint8_t& b : bytes) b ^= 0xFF;
    return bytes;
  };
  const auto bytes_entry = [](uint32_t offset, const Bytes& bytes) {
    return std::pair<uint32_t, Bytes>{offset, bytes};
  };
  const auto length_entry = [](uint32_t length) {
    return std::pair<uint32_t, Bytes>{length, Bytes{}};
  };
  // A write of 20 bytes of which the middle four differ.
  Bytes middle_four = slice(disk_bytes(), 300, 320);
  for (std::size_t i = 8; i < 12; ++i) middle_four[i] ^= 0x0F;
  struct Case {
    const char* note;
    std::vector<Op> ops;
    std::vector<std::pair<uint32_t, Bytes>> entries;  // lengths: no bytes
  };
  const Case cases[] = {
      {"one byte",
       {write_op(5000, changed(5000, 1))},
       {bytes_entry(5000, changed(5000, 1))}},
      {"two bytes 11 apart are one range",
       {write_op(200, changed(200, 1)), write_op(212, changed(212, 1))},
       {bytes_entry(200,
                    [&] {
                      Bytes b = slice(disk_bytes(), 200, 213);
                      b.front() ^= 0xFF;
                      b.back() ^= 0xFF;
                      return b;
                    }())}},
      {"two bytes 12 apart are two ranges",
       {write_op(200, changed(200, 1)), write_op(213, changed(213, 1))},
       {bytes_entry(200, changed(200, 1)), bytes_entry(213, changed(213, 1))}},
      {"only the bytes that differ",
       {write_op(300, middle_four)},
       {bytes_entry(308, slice(middle_four, 8, 12))}},
      {"a block's bytes written as they were",
       {write_op(kBlock, slice(disk_bytes(), kBlock, 2 * kBlock))},
       {}},
      {"blocks logged in file order",
       {write_op(2 * kBlock, changed(2 * kBlock, 2)),
        write_op(kBlock + 1, changed(kBlock + 1, 2))},
       {bytes_entry(kBlock + 1, changed(kBlock + 1, 2)),
        bytes_entry(2 * kBlock, changed(2 * kBlock, 2))}},
      {"a shrink", {length_op(6000)}, {length_entry(6000)}},
      {"a shrink then a growth",
       {length_op(6000), length_op(9000)},
       {length_entry(6000), length_entry(9000)}},
      {"a shrink below then a growth past the length",
       {length_op(5000), length_op(20000)},
       {length_entry(5000), length_entry(20000)}},
      {"a growth", {length_op(20000)}, {length_entry(20000)}},
      {"a write past the end",
       {write_op(kDiskSize + 2, {1, 2, 3})},
       {length_entry(kDiskSize + 5), bytes_entry(kDiskSize + 2, {1, 2, 3})}},
      {"bytes written then cut off",
       {write_op(12000, changed(12000, 8)), length_op(11000)},
       {length_entry(11000)}},
      {"a length set back to what it was", {length_op(kDiskSize)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    start(disk_bytes());
    const Bytes committed = keep_first_call();
    Bytes model = committed;
    apply_all(c.ops, model);
    std::vector<std::pair<uint32_t, Bytes>> logged;
    (void)format::read_log(
        call_record(format::FileKind::kFirstKey),
        [&](const format::LogEntry& e) {
          EXPECT_EQ(e.file, format::FileKind::kFirstKey);
          EXPECT_EQ(e.kind == format::EntryKind::kLength, e.bytes.empty());
          logged.emplace_back(e.offset, Bytes(e.bytes.begin(), e.bytes.end()));
          return true;
        });
    EXPECT_EQ(logged, c.entries);
  }
}

// The ranges a call over `before` that left `now` logs, found one byte at
// a time: differing bytes fewer than an entry head's size apart share a
// range.
std::vector<std::pair<uint32_t, Bytes>> ranges_by_byte(const Bytes& before,
                                                       const Bytes& now) {
  std::vector<std::pair<uint32_t, Bytes>> ranges;
  std::size_t at = 0;
  while (at < now.size()) {
    if (before[at] == now[at]) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    std::size_t end = at + 1;  // past the last differing byte so far
    for (at = end; at < now.size(); ++at) {
      if (before[at] == now[at]) continue;
      if (at - end >= format::kEntryHeadSize) break;
      end = at + 1;
    }
    ranges.emplace_back(static_cast<uint32_t>(start), slice(now, start, end));
  }
  return ranges;
}

// Changed bytes in runs, and agreeing runs between them of every length
// around the entry head's size, at every alignment: the logged ranges are
// those the byte-at-a-time rule gives. So are those of a block whose
// four-byte entries shifted by one, as a page map's do when a page is
// inserted, where most words have agreeing bytes inside them.
TEST_F(FileImageTest, LoggedRangesFollowTheByteRuleAtEveryAlignment) {
  struct Case {
    std::string note;
    Bytes now;  // the new bytes of block 1
  };
  const Bytes block = slice(disk_bytes(), kBlock, 2 * kBlock);
  std::vector<Case> cases;
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  for (int round = 0; round < 40; ++round) {
    Bytes now = block;
    std::size_t at = next(16);
    while (at < now.size()) {
      const std::size_t changed = 1 + next(round % 2 == 0 ? 4 : 20);
      for (std::size_t i = at; i < std::min(now.size(), at + changed); ++i) {
        now[i] ^= static_cast<uint8_t>(1 + next(255));
      }
      at += changed + 1 + next(30);  // agreeing runs of 1 to 30 bytes
    }
    cases.push_back({"runs, round " + std::to_string(round), std::move(now)});
  }
  Bytes entries(kBlock);
  for (uint32_t i = 0; i < kBlock / 4; ++i) {
    const uint32_t entry = 0x00010000u + i * 3;
    std::memcpy(entries.data() + 4 * i, &entry, 4);
  }
  Bytes shifted = entries;
  std::copy(entries.begin() + 400, entries.end() - 4, shifted.begin() + 404);
  cases.push_back({"entries shifted by one", shifted});
  Bytes last_byte = block;
  last_byte.back() ^= 0x40;
  cases.push_back({"the block's last byte", last_byte});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const bool map_like = c.note == "entries shifted by one";
    Bytes content = disk_bytes();
    if (map_like)
      std::copy(entries.begin(), entries.end(), content.begin() + kBlock);
    start(content);
    ASSERT_TRUE(image_.write(file_, kBlock, c.now));
    std::vector<std::pair<uint32_t, Bytes>> logged;
    (void)format::read_log(
        call_record(format::FileKind::kData), [&](const format::LogEntry& e) {
          logged.emplace_back(e.offset - kBlock,
                              Bytes(e.bytes.begin(), e.bytes.end()));
          return true;
        });
    EXPECT_EQ(logged, ranges_by_byte(map_like ? entries : block, c.now));
  }
}

// A block is freed only when it is clean and the call in progress has not
// touched it; one used since the last sweep goes on the second.
TEST_F(FileImageTest, EvictFreesOnlyCleanBlocksTheCallLeftAlone) {
  const Bytes four_blocks = pattern(4 * kBlock, 1);
  start(four_blocks);
  Bytes model = four_blocks;
  apply(read_op(0, 4 * kBlock), model);
  EXPECT_EQ(image_.cached_blocks(), 4u);
  apply(write_op(10, {0x5A}), model);  // block 0, kept: dirty
  image_.keep_call();
  EXPECT_EQ(image_.dirty_blocks(), 1u);
  apply(write_op(kBlock + 10, {0x5B}), model);  // block 1, in the call
  EXPECT_EQ(image_.evict(1), 1u) << "every clean block was just used";
  EXPECT_EQ(image_.evict(SIZE_MAX), 1u);
  EXPECT_EQ(image_.evict(SIZE_MAX), 0u);
  EXPECT_EQ(image_.cached_blocks(), 2u);

  // Freed blocks come from the file again; the others from memory.
  write_file(kFileName, Bytes(4 * kBlock, 0xEE));
  Bytes expected = model;
  std::fill(expected.begin() + 2 * kBlock, expected.end(), 0xEE);
  EXPECT_EQ(image_content(), expected);

  image_.keep_call();
  EXPECT_EQ(image_.dirty_blocks(), 2u);
  ASSERT_TRUE(image_.write_back(file_));
  EXPECT_EQ(image_.evict(SIZE_MAX), 2u) << "written, the dirty ones stay";
  image_.settle();
  EXPECT_EQ(image_.evict(SIZE_MAX), 2u) << "settled, all are clean";
  EXPECT_EQ(disk(), expected);
}

// A page marked sound stays marked while its bytes stay as they are; any
// change to its block (another page of it included), an undo, a cut and
// an eviction clear the mark. Regions that are not whole 64-byte granules
// A shift the call notes goes to the log as moves where they pay: a move
// into a block costs the whole block at the next checkpoint, so bytes
// shifted into a block go as bytes until, since the last checkpoint, they
// would reach a block's size; from then on, and for every piece of a block
// already logged whole, they go as moves. A shift the image cannot take
// (past the end, or over blocks it does not hold) goes as bytes.
TEST_F(FileImageTest, NotedShiftsLogAsMovesWhereTheyPay) {
  const auto logged = [&](std::size_t& moves, std::size_t& bytes) {
    moves = bytes = 0;
    (void)format::read_log(call_record(format::FileKind::kData),
                           [&](const format::LogEntry& e) {
                             if (e.kind == format::EntryKind::kMove) ++moves;
                             if (e.kind == format::EntryKind::kBytes) {
                               bytes += e.bytes.size();
                             }
                             return true;
                           });
  };
  const struct {
    const char* note;
    std::vector<Op> ops;
    std::size_t moves;
    std::size_t most_bytes;  // in bytes entries
  } cases[] = {
      {"a shift over several blocks: the whole block in the middle moves",
       {read_op(0, kDiskSize), shift_op(10, 500, 2 * kBlock + 200),
        write_op(10, pattern(490, 12))},
       1,
       (kBlock - 500) + 700 + 490},
      {"a shift within a block goes as bytes",
       {read_op(0, kBlock), shift_op(100, 160, 1000),
        write_op(100, pattern(60, 11))},
       0,
       1060},
      {"a shift past the end",
       {read_op(0, kDiskSize), shift_op(kDiskSize - 100, kDiskSize - 50, 100)},
       0,
       100},
      {"a shift over blocks not held",
       {shift_op(kBlock + 8, kBlock + 16, 200)},
       0,
       200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    start(disk_bytes());
    Bytes model = disk_bytes();
    apply_all(c.ops, model);
    std::size_t moves = 0;
    std::size_t bytes = 0;
    logged(moves, bytes);
    EXPECT_EQ(moves, c.moves);
    EXPECT_LE(bytes, c.most_bytes);
    EXPECT_GT(bytes, 0u);
  }

  // Calls that each shift 1000 bytes of block 0: bytes until the fifth,
  // which would bring the block's shifted bytes to a block's size; a move
  // from then on, and only the bytes the call adds.
  start(disk_bytes());
  Bytes model = disk_bytes();
  apply(read_op(0, kBlock), model);
  for (int call = 1; call <= 6; ++call) {
    SCOPED_TRACE(call);
    apply(shift_op(200, 240, 1000), model);
    apply(write_op(200, pattern(40, call)), model);
    std::size_t moves = 0;
    std::size_t bytes = 0;
    logged(moves, bytes);
    EXPECT_EQ(moves, call < 5 ? 0u : 1u);
    EXPECT_LE(bytes, call < 5 ? 1040u : 40u);
    image_.keep_call();
    EXPECT_EQ(image_.moved_blocks(), call < 5 ? 0u : 1u);
  }
}

// The blocks a kept move wrote into stay held, even when the call left
// them as the file has them, until the file holds them; until then the
// checkpoint can log them whole, as the committed image has them.
TEST_F(FileImageTest, MovedBlocksStayHeldAndLogWholeUntilSettled) {
  start(disk_bytes());
  Bytes model = disk_bytes();
  apply(read_op(0, kDiskSize), model);
  // Two blocks' worth, whole into block 2 only; then a move of a block's
  // worth into block 0 that the call notes and does not carry out.
  apply(shift_op(kBlock - 100, kBlock + 100, 2 * kBlock), model);
  image_.note_move({8, 0, kBlock});
  EXPECT_EQ(replayed(disk_bytes(), call_record(format::FileKind::kData)), model)
      << "a move the call did not carry out is undone by bytes";
  image_.keep_call();
  EXPECT_EQ(image_.moved_blocks(), 2u);
  (void)image_.evict(SIZE_MAX);
  EXPECT_EQ(image_.cached_blocks(), 4u)
      << "block 0, moved into only, stays held beside the dirty ones";

  // In records of at least one block each, as the bound asks.
  std::vector<std::pair<uint32_t, Bytes>> logged;
  uint32_t next = 0;
  std::size_t records = 0;
  for (bool done = false; !done; ++records) {
    format::LogRecordBuilder builder;
    builder.begin(1, 1);
    done = image_.log_moved_blocks(format::FileKind::kData, builder, next, 1);
    (void)format::read_log(builder.finish(), [&](const format::LogEntry& e) {
      logged.emplace_back(e.offset, Bytes(e.bytes.begin(), e.bytes.end()));
      return true;
    });
  }
  EXPECT_EQ(records, 3u) << "one block each, then nothing left";
  const std::vector<std::pair<uint32_t, Bytes>> whole = {
      {0, slice(model, 0, kBlock)},
      {2 * kBlock, slice(model, 2 * kBlock, 3 * kBlock)}};
  EXPECT_EQ(logged, whole);

  ASSERT_TRUE(image_.write_back(file_));
  image_.settle();
  EXPECT_EQ(image_.moved_blocks(), 0u);
  EXPECT_EQ(image_.evict(SIZE_MAX), 4u);
  EXPECT_EQ(disk(), model);
}

// are never marked.
TEST_F(FileImageTest, SoundMarksLastUntilTheirBlockChanges) {
  constexpr uint32_t kPage = 2048;
  struct Case {
    const char* note;
    void (*change)(FileImage& image, uint16_t file);
  };
  const Case cases[] = {
      {"a write inside the page",
       [](FileImage& image, uint16_t file) {
         const uint8_t byte = 3;
         ASSERT_TRUE(image.write(file, 5, {&byte, 1}));
       }},
      {"a write to the other page of the block",
       [](FileImage& image, uint16_t file) {
         const uint8_t byte = 1;
         ASSERT_TRUE(image.write(file, kPage + 7, {&byte, 1}));
       }},
      {"an undo of a call that changed the block",
       [](FileImage& image, uint16_t file) {
         const uint8_t byte = 2;
         ASSERT_TRUE(image.write(file, kPage + 7, {&byte, 1}));
         image.mark_sound(0, kPage);
         image.undo_call();
       }},
      {"a cut into the block",
       [](FileImage& image, uint16_t) { image.set_length(kPage + 64); }},
      {"an eviction",
       [](FileImage& image, uint16_t) { (void)image.evict(SIZE_MAX); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    start(disk_bytes());
    Bytes page(kPage);
    ASSERT_EQ(image_.read(file_, 0, page), kPage);
    EXPECT_FALSE(image_.marked_sound(0, kPage));
    image_.mark_sound(0, kPage);
    EXPECT_TRUE(image_.marked_sound(0, kPage));
    EXPECT_FALSE(image_.marked_sound(0, 2 * kPage)) << "half of it unmarked";
    image_.mark_sound(0, kPage);
    ASSERT_EQ(image_.read(file_, 0, page), kPage);
    EXPECT_TRUE(image_.marked_sound(0, kPage)) << "a read changes nothing";
    c.change(image_, file_);
    EXPECT_FALSE(image_.marked_sound(0, kPage));
  }
  start(disk_bytes());
  image_.mark_sound(10, 64);
  EXPECT_FALSE(image_.marked_sound(10, 64)) << "not a whole granule";
  image_.mark_sound(kBlock - 64, 128);
  EXPECT_FALSE(image_.marked_sound(kBlock - 64, 128))
      << "the second block was never read";
}

TEST_F(FileImageTest, DiskReadFailuresAreReported) {
  start(disk_bytes());
  OrdxHookFail(ORDX_OP_LREAD, 1, 1, 5);
  Bytes out(10);
  EXPECT_EQ(image_.read(file_, 5000, out), -1);
  EXPECT_FALSE(image_.write(file_, 5000, out));
  OrdxHookReset();
  EXPECT_FALSE(image_.changed_in_call());
  EXPECT_EQ(image_.read(file_, 5000, out), 10);
  EXPECT_EQ(out, slice(disk_bytes(), 5000, 5010));
  FileImage unknown;
  EXPECT_FALSE(unknown.ready(0));
}

}  // namespace
}  // namespace recmgr::pager
