// platform/tasks.cc - the calling thread's task handle: the process's own
// task unless the host gave the thread another one. Platform layer.
#include <unistd.h>

#include <cstdint>

#include "include/ordxhost.h"
#include "platform/dos.h"

namespace platform {
namespace {

// The task this thread was given; 0 means the process's own task.
thread_local uint16_t t_task = 0;

// The process's own task: a non-zero 16-bit value derived from the process
// id, read each time so that a forked child gets its own.
uint16_t process_task() {
  const auto pid = static_cast<uint32_t>(getpid());
  return static_cast<uint16_t>(pid % 0xFFFFu + 1);
}

}  // namespace
}  // namespace platform

extern "C" {

uint16_t GetCurrentTask(void) {
  const uint16_t task = platform::t_task;
  return task != 0 ? task : platform::process_task();
}

void SetCurrentTask(uint16_t task) { platform::t_task = task; }

uint32_t DosProcessId(void) { return static_cast<uint32_t>(getpid()); }

}  // extern "C"
