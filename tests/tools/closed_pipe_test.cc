// Tests of ordx writing into a pipe whose reader stops early (`ordx list |
// head`): the tool stops the walk, closes the dataset (no lock file is left
// behind) and exits with status 0 instead of dying of SIGPIPE; a write that
// fails for another reason (a full device) is reported with status 3.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

extern char** environ;

namespace tools::testing {
namespace {

constexpr int kRecords = 2000;  // far more output than a pipe buffers

// What a run with stdout into a pipe gave: the bytes read before the read
// end was closed, and the exit status (128 + the signal when killed).
struct PipeRun {
  std::string head;
  int status = -1;
};

int wait_for(pid_t pid) {
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  return WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
}

// Starts ordx with `args`, its standard files as `actions` say. Returns its
// process id, or -1 when it could not be started.
pid_t spawn_ordx(const std::vector<std::string>& args,
                 const posix_spawn_file_actions_t& actions) {
  std::string program = ORDX_TOOL_PATH;
  std::vector<std::string> copies = args;
  std::vector<char*> argv{program.data()};
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(),
                  environ) != 0) {
    return -1;
  }
  return pid;
}

// Runs ordx with `args`, stdout into a pipe and stderr into `err`; reads
// `keep` bytes of its output, then closes the read end as head does.
PipeRun run_into_closed_pipe(const std::vector<std::string>& args,
                             std::size_t keep, const std::string& err) {
  PipeRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t pid = spawn_ordx(args, actions);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return run;
  }
  char buffer[256];
  while (run.head.size() < keep) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    run.head.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  run.status = wait_for(pid);
  return run;
}

class ClosedPipeTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ds_ = dataset();
    ASSERT_EQ(
        ordx({"create", ds_, "--key-length", "8", "--layout", "X8$,$"}).status,
        0);
    std::string rows;
    for (int i = 0; i < kRecords; ++i) {
      rows += "k" + std::to_string(10000 + i) + ",g" + std::to_string(i % 9) +
              ",a line of text long enough to fill the pipe soon\n";
    }
    write_file("rows.csv", Bytes(rows.begin(), rows.end()));
    const ToolRun r = ordx({"import", ds_, path("rows.csv")});
    ASSERT_EQ(r.status, 0) << r;
  }

  std::string ds_;
};

TEST_F(ClosedPipeTest, ReaderClosingEarlyEndsTheCommandQuietly) {
  const std::vector<std::vector<std::string>> commands = {
      {"list", ds_},
      {"list", ds_, "--reverse", "--key-number", "1"},
      {"export", ds_, "--format", "json"},
      {"export", ds_},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0] + " " + args.back());
    const PipeRun r = run_into_closed_pipe(args, 100, path("err.txt"));
    EXPECT_EQ(r.status, 0) << read_text("err.txt");
    EXPECT_GE(r.head.size(), 100u);
    EXPECT_EQ(read_text("err.txt"), "");
    EXPECT_FALSE(std::filesystem::exists(file('L'))) << "lock file left";
    // The dataset was closed properly: it opens again and is whole.
    const ToolRun info = ordx({"info", ds_});
    EXPECT_NE(info.out.find("records\t" + std::to_string(kRecords) + "\n"),
              std::string::npos)
        << info;
  }
  const ToolRun check = ordx({"check", ds_});
  EXPECT_EQ(check.status, 0) << check;
}

TEST_F(ClosedPipeTest, OutputThatCannotBeWrittenIsAFailure) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string out = "/dev/full";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", ds_},
        std::vector<std::string>{"info", ds_}}) {
    SCOPED_TRACE(args[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY, 0);
    const std::string err = path("err.txt");
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = spawn_ordx(args, actions);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_GE(pid, 0);
    EXPECT_EQ(wait_for(pid), 3);
    EXPECT_NE(read_text("err.txt").find("ordx: cannot write the output"),
              std::string::npos)
        << read_text("err.txt");
    EXPECT_FALSE(std::filesystem::exists(file('L'))) << "lock file left";
  }
}

}  // namespace
}  // namespace tools::testing
