// recmgr/exports/frame_lock.cc - the record manager's one lock, held across
// every fork of the process so that a child never inherits it locked.
#include "recmgr/exports/frame_lock.h"

#include "host/fork_safe_mutex.h"

namespace recmgr::exports {
namespace {

struct FrameTag {};
using FrameMutex = host::ForkSafeMutex<FrameTag>;

__attribute__((constructor)) void hold_across_forks() {
  FrameMutex::hold_across_forks();
}

__attribute__((destructor)) void stop_holding_across_forks() {
  FrameMutex::stop_holding_across_forks();
}

}  // namespace

std::recursive_mutex& frame_mutex() { return FrameMutex::get(); }

}  // namespace recmgr::exports
