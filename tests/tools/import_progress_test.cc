// Tests of the progress line of `ordx import`: drawn on stderr when stderr
// is a terminal (here a pseudo-terminal), with the rows, the rate and the
// share of the file, and cleared at the end; never written to a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

extern char** environ;

namespace tools::testing {
namespace {

// Enough rows that the import lasts past the first redraw (0.1 s).
constexpr int kRows = 60000;

class ImportProgressTest : public ToolTest {
 protected:
  // Runs ordx with stderr on a pseudo-terminal; returns what the terminal
  // received and sets `status`.
  std::string run_on_terminal(std::vector<std::string> args, int& status) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return {};
    }
    std::string program = ORDX_TOOL_PATH;
    std::vector<char*> argv{program.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                     path("stdout.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, slave, STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, master);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr,
                               argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(slave);
    std::string received;
    char buffer[4096];
    for (;;) {  // EIO once the child has closed the terminal
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        received.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    close(master);
    int raw = 0;
    if (rc == 0) (void)waitpid(pid, &raw, 0);
    status = rc == 0 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return received;
  }

  std::string rows_file() {
    std::string csv;
    for (int i = 0; i < kRows; ++i) {
      csv += "key" + std::to_string(i) + ",value\n";
    }
    return write_text("rows.csv", csv);
  }
};

TEST_F(ImportProgressTest, TerminalShowsRowsRateAndShareThenAClearedLine) {
  const std::string ds = dataset();
  ASSERT_EQ(ordx({"create", ds}).status, 0);
  int status = -1;
  const std::string shown =
      run_on_terminal({"import", ds, rows_file()}, status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(shown.find(" rows/s"), std::string::npos) << shown;
  EXPECT_NE(shown.find("%"), std::string::npos) << shown;
  EXPECT_NE(shown.find("] "), std::string::npos) << shown;
  const std::string clear = "\r\x1b[K";
  ASSERT_GE(shown.size(), clear.size());
  EXPECT_EQ(shown.substr(shown.size() - clear.size()), clear)
      << "the line is cleared at the end";
  EXPECT_EQ(read_text("stdout.txt"),
            std::to_string(kRows) + " row(s) stored, 0 refused\n");
}

TEST_F(ImportProgressTest, FileGetsNoProgress) {
  const std::string ds = dataset();
  ASSERT_EQ(ordx({"create", ds}).status, 0);
  const ToolRun r = ordx({"import", ds, rows_file()});
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace tools::testing
