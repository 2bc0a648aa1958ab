// strkit/common/export_lock.cc - the toolkit's one lock, held across every
// fork of the process so that a child never inherits it locked.
#include "strkit/common/export_lock.h"

#include "host/fork_safe_mutex.h"

namespace strkit::common {
namespace {

struct ExportTag {};
using ExportMutex = host::ForkSafeMutex<ExportTag>;

__attribute__((constructor)) void hold_across_forks() {
  ExportMutex::hold_across_forks();
}

__attribute__((destructor)) void stop_holding_across_forks() {
  ExportMutex::stop_holding_across_forks();
}

}  // namespace

std::recursive_mutex& export_mutex() { return ExportMutex::get(); }

}  // namespace strkit::common
