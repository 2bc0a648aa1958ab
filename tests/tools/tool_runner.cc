// tests/tools/tool_runner.cc - running ordx as a child process for the
// command-line tool's tests.
#include "tests/tools/tool_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

// The child is given this process's environment, declared here for posix_spawn.
extern char** environ;

namespace tools::testing {
namespace {

// Starts ordx with stdout and stderr sent to the files `out` and `err`.
// Returns its pid, or -1.
pid_t spawn_tool(const std::vector<std::string>& args, const std::string& out,
                 const std::string& err) {
  // posix_spawn takes char*, so argv points into local copies of the arguments, which must outlive
  // the spawn call.
  std::vector<char*> argv;
  std::string program = ORDX_TOOL_PATH;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from /dev/null, so the tool can never wait for input.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                   O_RDONLY, 0);
  // O_TRUNC matters because every run reuses the same two files, so an earlier run's output can
  // never show through.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr,
                             argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Waits for the child, retrying waitpid when it is interrupted by EINTR. A signal death maps to
// 128 plus the signal number, so signal 11 gives 139. Any other case gives -1.
int wait_status(pid_t pid) {
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

// Only ASCII A-Z are lowered ('A', 65, becomes 97). Other bytes keep their unsigned values, so
// 0x80 and above sort after all letters.
unsigned folded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? byte + 32u : byte;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const ToolRun& run) {
  return os << "status " << run.status << "\n--- stdout\n"
            << run.out << "--- stderr\n"
            << run.err;
}

// The output files are shared by every run in the test, so runs must follow one another. If the
// spawn fails, status stays -1 and out and err stay empty.
ToolRun ToolTest::ordx(const std::vector<std::string>& args) const {
  const std::string out = path("stdout.txt");
  const std::string err = path("stderr.txt");
  ToolRun run;
  const pid_t pid = spawn_tool(args, out, err);
  EXPECT_GT(pid, 0) << "ordx cannot be started: " << ORDX_TOOL_PATH;
  if (pid <= 0) return run;
  run.status = wait_status(pid);
  run.out = read_text(out);
  run.err = read_text(err);
  return run;
}

std::string ToolTest::dataset(const std::string& name) const {
  return path(name);
}

std::string ToolTest::file(char letter, const std::string& name) const {
  return dataset(name) + ".OX" + letter;
}

// A trailing newline adds no empty line, an inner blank line is kept ("a\n\nb" gives "a", "",
// "b"), and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// Compares folded bytes up to the shorter length, and a common prefix makes the shorter key first.
// For example, "apple" sorts before "APPLE2", and equal keys give false.
bool key_less(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (folded(a[i]) != folded(b[i])) return folded(a[i]) < folded(b[i]);
  }
  return a.size() < b.size();
}

std::string escaped(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      // Five bytes hold the backslash, the x, two hex digits and the terminating NUL. 0x0A, for
      // example, becomes \x0A in upper case.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

}  // namespace tools::testing
