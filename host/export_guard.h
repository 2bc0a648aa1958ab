// host/export_guard.h - the edge of every export of both libraries: no C++
// exception ever leaves an extern "C" function, since one that did would
// end the host program. Built into both libraries with the host string
// interface.
#ifndef ORDX_HOST_EXPORT_GUARD_H
#define ORDX_HOST_EXPORT_GUARD_H

#include <new>
#include <system_error>

namespace host {

// What an export answers when its body throws.
template <typename Result>
struct GuardAnswers {
  // Memory or another system resource ran out: std::bad_alloc, or a
  // std::system_error such as a mutex that cannot be locked.
  Result outOfResources;
  // Any other exception: a fault of the library, never of the caller.
  Result unexpected;
};

// Runs `body` and returns its result, or the matching answer when it
// throws. Exceptions are caught here, at the edge of every export. Inside
// the libraries a catch is made only where a failure must be handled before
// the call returns (the pager undoing a call, the first-key cache giving
// itself up, the platform's C services answering with a DOS error), and
// each says why.
template <typename Result, typename Body>
Result run_guarded(const GuardAnswers<Result>& answers, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return answers.outOfResources;
  } catch (const std::system_error&) {
    return answers.outOfResources;
  } catch (...) {
    return answers.unexpected;
  }
}

// run_guarded for exports with one failure answer for every exception (the
// toolkit's: its malformed status, or its "nothing" result).
template <typename Result, typename Body>
Result run_guarded(Result failure, Body&& body) noexcept {
  return run_guarded(GuardAnswers<Result>{failure, failure},
                     static_cast<Body&&>(body));
}

}  // namespace host

#endif  // ORDX_HOST_EXPORT_GUARD_H
