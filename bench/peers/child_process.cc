// bench/peers/child_process.cc - fork, exec and pipes for the child
// processes of the peer benchmark.
#include "bench/peers/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace peer_bench {
namespace {

// The char* array points into argv's strings and ends with the null execvp needs; execvp searches
// PATH for argv[0]. It returns only on failure. _exit then ends the child with 127 without
// flushing stdio buffers it inherited from the parent.
[[noreturn]] void exec_or_die(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  std::perror(args[0]);
  _exit(127);
}

// Retries waitpid on EINTR. The answer is true only for a normal exit with status 0, so a child
// killed by a signal gives false.
bool wait_ok(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads `fd` to its end, handing over each chunk.
template <typename Sink>
void drain(int fd, Sink&& sink) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // EINTR retries the read. End of file (0) or any other error ends the drain without a report.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    sink(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

ChildResult run_child(const std::vector<std::string>& argv) {
  int fds[2];
  ChildResult result;
  // O_CLOEXEC keeps both ends from leaking into exec'd programs. The dup2'd stdout does not carry
  // the flag, so it survives the child's exec. If pipe2 fails, the result is exited_ok false with
  // empty output.
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  // Flushing stdio before fork keeps the child from writing out the parent's buffered output a
  // second time.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    exec_or_die(argv);
  }
  // The parent must close its write end, or read never sees end of file.
  close(fds[1]);
  drain(fds[0], [&](const char* data, std::size_t size) {
    result.output.append(data, size);
  });
  close(fds[0]);
  // Waiting only after the pipe is drained means a child that fills the pipe cannot block forever
  // against a parent stuck in waitpid.
  result.exited_ok = wait_ok(pid);
  return result;
}

bool run_child_with_pipe(
    const std::function<std::vector<std::string>(int write_fd)>& make_argv,
    const std::function<void(const std::string& line)>& on_line) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  // argv is built before fork, so the child is told the number of the write descriptor it will
  // inherit.
  const std::vector<std::string> argv = make_argv(fds[1]);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    // Only the child's copy loses FD_CLOEXEC, so it stays open across exec under the same number.
    fcntl(fds[1], F_SETFD, 0);  // the child keeps the write end
    const int null = open("/dev/null", O_WRONLY);
    // If /dev/null cannot be opened, the child keeps the parent's stdout.
    if (null >= 0) dup2(null, STDOUT_FILENO);
    exec_or_die(argv);
  }
  close(fds[1]);
  std::string pending;
  drain(fds[0], [&](const char* data, std::size_t size) {
    pending.append(data, size);
    std::size_t start = 0;
    // pending keeps any partial line across chunks. Chunks "a\nb" and then "c\n" give the lines
    // "a" and "bc".
    for (std::size_t end;
         (end = pending.find('\n', start)) != std::string::npos;
         start = end + 1) {
      on_line(pending.substr(start, end - start));
    }
    pending.erase(0, start);
  });
  // A last line without a trailing newline is still delivered.
  if (!pending.empty()) on_line(pending);
  close(fds[0]);
  return wait_ok(pid);
}

std::string own_executable() {
  std::error_code error;
  // Any error reading the link gives an empty string.
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

}  // namespace peer_bench
