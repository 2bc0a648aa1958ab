// platform/tasks.cc - the calling thread's task handle: the process's own
// task unless the host gave the thread another one. Platform layer.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "include/ordxhost.h"
#include "platform/dos.h"

namespace platform {
namespace {

// The task this thread was given; 0 means the process's own task.
thread_local uint16_t t_task = 0;

// The process id, read once and again in a forked child (0: not yet).
std::atomic<uint32_t> g_pid{0};

void forget_pid_in_child() { g_pid.store(0, std::memory_order_relaxed); }

[[maybe_unused]] const int pid_fork_handler_registered =
    pthread_atfork(nullptr, nullptr, forget_pid_in_child);

uint32_t process_id() {
  uint32_t pid = g_pid.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = static_cast<uint32_t>(getpid());
    g_pid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

// The process's own task: a non-zero 16-bit value derived from the process
// id, so that a forked child gets its own.
uint16_t process_task() {
  return static_cast<uint16_t>(process_id() % 0xFFFFu + 1);
}

}  // namespace
}  // namespace platform

extern "C" {

uint16_t GetCurrentTask(void) {
  const uint16_t task = platform::t_task;
  return task != 0 ? task : platform::process_task();
}

void SetCurrentTask(uint16_t task) { platform::t_task = task; }

uint32_t DosProcessId(void) { return platform::process_id(); }

}  // extern "C"
