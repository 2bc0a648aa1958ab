// Tests of what ordx says after a failed open, in one line: the file it
// looked for, or that another program has the dataset open (exit status
// 4), for each place an open can stop that a test can bring about from
// outside the tool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/tools/tool_runner.h"

namespace tools::testing {
namespace {

using OpenDiagnosticTest = ToolTest;

TEST_F(OpenDiagnosticTest, FailedOpenNamesTheStepThatStoppedIt) {
  enum class Setup { kNone, kNoMapFile, kHoldLockFile, kShareMapFile };
  struct Case {
    Setup setup;
    int status;
    const char* message;  // stderr's first line after "cannot open 'NAME'"
  };
  const Case cases[] = {
      {Setup::kNone, 3, ": there is no dataset there (no file "},
      {Setup::kNoMapFile, 3, ": the map file "},
      {Setup::kHoldLockFile, 4, ": it is open in another program"},
      {Setup::kShareMapFile, 4, ": it is open in another program"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string name = "ds" + std::to_string(n++);
    const std::string ds = dataset(name);
    int held = -1;
    if (c.setup != Setup::kNone) {
      const ToolRun made = ordx({"create", ds});
      ASSERT_EQ(made.status, 0) << made;
    }
    if (c.setup == Setup::kNoMapFile) {
      ASSERT_TRUE(std::filesystem::remove(file('M', name)));
    }
    if (c.setup == Setup::kHoldLockFile || c.setup == Setup::kShareMapFile) {
      const bool lock_file = c.setup == Setup::kHoldLockFile;
      held = ::open(file(lock_file ? 'L' : 'M', name).c_str(),
                    O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(held, 0);
      ASSERT_EQ(::flock(held, (lock_file ? LOCK_EX : LOCK_SH) | LOCK_NB), 0);
    }
    const ToolRun r = ordx({"list", ds});
    if (held >= 0) ::close(held);
    EXPECT_EQ(r.status, c.status) << r;
    EXPECT_EQ(r.out, "") << r;
    const std::string expected = "ordx: cannot open '" + ds + "'" + c.message;
    EXPECT_EQ(r.err.rfind(expected, 0), 0u) << r;
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r;
    const char letter = c.setup == Setup::kNone        ? 'D'
                        : c.setup == Setup::kNoMapFile ? 'M'
                                                       : 'L';
    EXPECT_NE(r.err.find(file(letter, name)), std::string::npos) << r;
  }
}

}  // namespace
}  // namespace tools::testing
