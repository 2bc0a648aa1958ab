// recmgr/exports/frame_lock.h - the frame round every export of the record
// manager: the library's one recursive mutex, held for the length of a call
// (ODXBREAK and the engine's ordinal entry points take no lock).
#ifndef ORDX_RECMGR_EXPORTS_FRAME_LOCK_H
#define ORDX_RECMGR_EXPORTS_FRAME_LOCK_H

#include <cstdint>
#include <mutex>

#include "host/export_guard.h"
#include "recmgr/codes/return_codes.h"

namespace recmgr::exports {

// The record manager's recursive mutex: it guards the handle table and every
// control block, so exports run one at a time and no call sees another's
// half-done changes.
std::recursive_mutex& frame_mutex();

// Holds the frame lock for one export's call (recursive: an export may call
// another).
class FrameLock {
 public:
  FrameLock() : guard_(frame_mutex()) {}

 private:
  std::lock_guard<std::recursive_mutex> guard_;
};

// Runs `body` under the frame lock and the export guard: the lock is taken
// inside the guard, so a lock that cannot be had is answered like a lack
// of memory.
template <typename Result, typename Body>
Result run_in_frame(const host::GuardAnswers<Result>& answers, Body&& body) {
  return host::run_guarded(answers, [&]() -> Result {
    FrameLock lock;
    return body();
  });
}

// run_in_frame for exports that return a code: 12 (ORD_OUT_OF_MEMORY) when
// memory or a system resource runs out, kUnexpectedFailure for any other
// exception.
template <typename Body>
int16_t run_export(Body&& body) {
  return run_in_frame(
      host::GuardAnswers<int16_t>{static_cast<int16_t>(kOrdOutOfMemory),
                                  static_cast<int16_t>(kUnexpectedFailure)},
      static_cast<Body&&>(body));
}

}  // namespace recmgr::exports

#endif  // ORDX_RECMGR_EXPORTS_FRAME_LOCK_H
