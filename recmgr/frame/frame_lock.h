// recmgr/frame/frame_lock.h - the frame round every export of the record
// manager: the library's one recursive mutex, held for the length of a call
// (ODXBREAK and the engine's ordinal entry points take no lock).
#ifndef ORDX_RECMGR_FRAME_FRAME_LOCK_H
#define ORDX_RECMGR_FRAME_FRAME_LOCK_H

#include <mutex>
#include <new>

#include "recmgr/frame/return_codes.h"

namespace recmgr::frame {

// The record manager's recursive mutex: it guards the handle table and every
// control block, so exports run one at a time, as on the original platform.
std::recursive_mutex& frame_mutex();

// Holds the frame lock for one export's call (recursive: an export may call
// another).
class FrameLock {
 public:
  FrameLock() : guard_(frame_mutex()) {}

 private:
  std::lock_guard<std::recursive_mutex> guard_;
};

// Runs `body` under the frame lock and returns its result. An allocation
// failure that escapes the body becomes `out_of_memory`; this is the one
// place where std::bad_alloc is caught.
template <typename Result, typename Body>
Result run_in_frame(Result out_of_memory, Body&& body) {
  FrameLock lock;
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return out_of_memory;
  }
}

// run_in_frame for exports that return a code: out of memory gives 12.
template <typename Body>
int16_t run_export(Body&& body) {
  return run_in_frame(static_cast<int16_t>(kOrdOutOfMemory),
                      static_cast<Body&&>(body));
}

}  // namespace recmgr::frame

#endif  // ORDX_RECMGR_FRAME_FRAME_LOCK_H
