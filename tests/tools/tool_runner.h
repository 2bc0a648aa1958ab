// tests/tools/tool_runner.h - the fixture of the command-line tool's tests:
// the scratch fixture's directory of each test's own, the built ordx run
// there as a child process with its output and exit status collected, and
// the reference key order and escaping the tool's output is compared with.
#ifndef ORDX_TESTS_TOOLS_TOOL_RUNNER_H
#define ORDX_TESTS_TOOLS_TOOL_RUNNER_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/scratch_fixture.h"

namespace tools::testing {

using ordx_test::Bytes;

// What one run of ordx gave. `status` is the exit status, or 128 + the
// signal number when the tool was killed by one.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Prints a run for failure messages.
std::ostream& operator<<(std::ostream& os, const ToolRun& run);

// The tool runs in child processes: nothing of the platform is held in
// this one, so there is no leak check.
class ToolTest : public ordx_test::ScratchTest {
 protected:
  ToolTest() : ScratchTest(ordx_test::LeakCheck::kOff) {}

  // Runs ordx with `args` (each passed as it is, bytes included).
  ToolRun ordx(const std::vector<std::string>& args) const;

  // The path of the dataset `name` in the test's directory, and of its
  // file with the extension .OX<letter>.
  std::string dataset(const std::string& name = "ds") const;
  std::string file(char letter, const std::string& name = "ds") const;
};

// Splits `text` into its lines (without the line breaks).
std::vector<std::string> lines_of(const std::string& text);

// The reference key order: A-Z compared as a-z, other bytes unsigned, a
// prefix before the longer key. True when `a` sorts before `b`.
bool key_less(const std::string& a, const std::string& b);

// The reference escaping of printed bytes: 20h-7Eh as they are except the
// backslash (\\), every other byte as \xHH.
std::string escaped(const std::string& bytes);

}  // namespace tools::testing

#endif  // ORDX_TESTS_TOOLS_TOOL_RUNNER_H
