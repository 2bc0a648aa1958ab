// tests/tools/log_note_test.cc - the commands that read a dataset's files
// themselves (check, dump, stat, salvage) say so when the dataset's log
// holds calls the files lack yet, as a process that died with the dataset
// open leaves it, and read the files with them applied in memory; the next
// command that opens the dataset replays them, and the note is gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "recmgr/format/log_format.h"
#include "recmgr/format/log_state.h"
#include "tests/tools/tool_runner.h"

namespace tools::testing {
namespace {

using recmgr::format::FileKind;
using recmgr::format::LogRecordBuilder;

class LogNoteTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ds_ = dataset();
    ASSERT_EQ(ordx({"create", ds_, "--layout", "X8$,%"}).status, 0);
    ASSERT_EQ(ordx({"put", ds_, "k1", "red", "1"}).status, 0);
  }

  // `records` whole log records, each writing the data file's first bytes
  // as they are (replaying them changes nothing), the first beginning with
  // the state of the files as they are, or of the dataset `other`'s.
  Bytes log_of(uint32_t records, const std::string& other = "ds") const {
    const auto of = [&](char letter) { return read_file(file(letter, other)); };
    const Bytes data = read_file(file('D'));
    const Bytes head(data.begin(), data.begin() + 16);
    const auto base = recmgr::format::state_of(
        static_cast<uint32_t>(of('D').size()),
        static_cast<uint32_t>(of('F').size()), of('M'));
    Bytes log;
    for (uint32_t sequence = 1; sequence <= records; ++sequence) {
      recmgr::format::LogRecordBuilder record;
      record.begin(7, sequence);
      if (sequence == 1) {
        record.add_state(recmgr::format::EntryKind::kBaseState,
                         recmgr::format::encode_state(base));
      }
      record.add_bytes(FileKind::kData, 0, head);
      const auto bytes = record.finish();
      log.insert(log.end(), bytes.begin(), bytes.end());
    }
    return log;
  }

  std::string note(uint32_t calls) const {
    return "ordx: note: the log " + file('J') + " holds " +
           std::to_string(calls) +
           " call(s) the files do not have yet (the dataset was not closed); "
           "this command reads the files with them applied in memory, "
           "writing nothing, and the next command that opens the dataset "
           "writes them into the files\n";
  }

  std::string ds_;
};

TEST_F(LogNoteTest, CommandsReadingTheFilesNoteALogToReplay) {
  struct Case {
    const char* what;
    Bytes log;  // empty: no log file
    uint32_t calls;
  };
  const Bytes junk(100, 0x5A);
  // A third record cut short by the crash does not count.
  Bytes torn = log_of(3);
  torn.resize(torn.size() - 3);
  const Case cases[] = {
      {"no log", {}, 0},
      {"a log of junk", junk, 0},
      {"two whole records and a torn one", torn, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(file('J'));
    if (!c.log.empty()) write_file(file('J'), c.log);
    for (const char* command : {"check", "dump", "stat"}) {
      SCOPED_TRACE(command);
      const ToolRun r = ordx({command, ds_});
      EXPECT_EQ(r.status, 0) << r;
      EXPECT_EQ(r.err, c.calls == 0 ? "" : note(c.calls)) << r;
    }
  }
}

TEST_F(LogNoteTest, TheNextOpenReplaysTheLogAndTheNoteIsGone) {
  write_file(file('J'), log_of(3));
  const ToolRun salvaged = ordx({"salvage", ds_, dataset("copy")});
  EXPECT_EQ(salvaged.status, 0) << salvaged;
  EXPECT_NE(salvaged.err.find(note(3)), std::string::npos) << salvaged;
  const ToolRun got = ordx({"get", ds_, "k1"});
  EXPECT_EQ(got.status, 0) << got;
  EXPECT_FALSE(std::filesystem::exists(file('J'))) << "the close removes it";
  const ToolRun checked = ordx({"check", ds_});
  EXPECT_EQ(checked.status, 0) << checked;
  EXPECT_EQ(checked.out, "sound\n");
  EXPECT_EQ(checked.err, "");
}

// A log that does not belong to the files (here another dataset's, of
// another key length; the headers tell no more than the shape and the
// counts of two datasets apart): check, dump and stat say so and whose, the
// open refuses it and changes nothing, and `ordx recover
// --discard-log --yes` sets it aside so that the files open as they are.
TEST_F(LogNoteTest, ALogOfOtherFilesIsNamedRefusedAndSetAside) {
  const std::string other = dataset("other");
  ASSERT_EQ(
      ordx({"create", other, "--layout", "X8$,%", "--key-length", "20"}).status,
      0);
  ASSERT_EQ(ordx({"put", other, "k9", "blue", "9"}).status, 0);
  ASSERT_EQ(ordx({"put", other, "k8", "blue", "8"}).status, 0);
  const Bytes log = log_of(2, "other");
  write_file(file('J'), log);
  const Bytes map = read_file(file('M'));
  for (const char* command : {"check", "dump", "stat"}) {
    SCOPED_TRACE(command);
    const ToolRun r = ordx({command, ds_});
    EXPECT_NE(r.err.find("is the log of another dataset (2 call(s)); the next "
                         "open refuses it"),
              std::string::npos)
        << r;
  }
  const ToolRun refused = ordx({"get", ds_, "k1"});
  EXPECT_NE(refused.status, 0) << refused;
  EXPECT_NE(refused.err.find("open diagnostic 205"), std::string::npos)
      << refused;
  EXPECT_EQ(read_file(file('J')), log);
  EXPECT_EQ(read_file(file('M')), map);

  const ToolRun unconfirmed = ordx({"recover", ds_, "--discard-log"});
  EXPECT_NE(unconfirmed.status, 0) << unconfirmed;
  EXPECT_EQ(read_file(file('J')), log);
  const ToolRun discarded = ordx({"recover", ds_, "--discard-log", "--yes"});
  EXPECT_EQ(discarded.status, 0) << discarded;
  EXPECT_FALSE(std::filesystem::exists(file('J')));
  EXPECT_EQ(read_file(file('J') + ".discarded"), log);
  const ToolRun got = ordx({"get", ds_, "k1"});
  EXPECT_EQ(got.status, 0) << got;
  EXPECT_EQ(ordx({"check", ds_}).out, "sound\n");
}

}  // namespace
}  // namespace tools::testing
