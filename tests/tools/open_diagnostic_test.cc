// Tests of what ordx says after a failed open: the return code's name and
// the open diagnostic in words, for each place an open can stop that a
// test can bring about from outside the tool.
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
    const char* message;  // the end of stderr's first line
  };
  const Case cases[] = {
      {Setup::kNone,
       "ORD_DOS_ERROR (13); open diagnostic 1002: the data file is missing "
       "or unusable (DOS error 2)"},
      {Setup::kNoMapFile,
       "ORD_ACCESS_DENIED (3); open diagnostic 100: the files were reached "
       "(lock support 0)"},
      {Setup::kHoldLockFile,
       "ORD_ACCESS_DENIED (3); open diagnostic 4: the dataset is open "
       "elsewhere"},
      {Setup::kShareMapFile,
       "ORD_DOS_ERROR (13); open diagnostic 9032: the map file cannot be "
       "opened (DOS error 32)"},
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
    EXPECT_EQ(r.status, 3) << r;
    EXPECT_EQ(r.out, "") << r;
    const std::string expected =
        "ordx: cannot open '" + ds + "': " + c.message + "\n";
    EXPECT_EQ(r.err, expected) << r;
  }
}

}  // namespace
}  // namespace tools::testing
