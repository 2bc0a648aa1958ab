// tests/recmgr/exports/frame_lock_test.cc - the frame round every export:
// the library lock held while the body runs and free again afterwards,
// whatever the body threw, and the codes run_export answers with.
#include "recmgr/exports/frame_lock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "recmgr/codes/return_codes.h"

namespace recmgr::exports {
namespace {

// Whether another thread can take the frame lock now (and at once lets it
// go). The lock is recursive, so only another thread can tell.
bool free_for_another_thread() {
  bool taken = false;
  std::thread other([&] {
    taken = frame_mutex().try_lock();
    if (taken) frame_mutex().unlock();
  });
  other.join();
  return taken;
}

TEST(FrameLock, RunExportHoldsTheLockForTheBodyAndAnswersWhatItThrew) {
  constexpr int16_t kResult = 77;
  const struct {
    const char* note;
    std::function<void()> act;
    int code;
  } cases[] = {
      {"nothing thrown", [] {}, kResult},
      {"std::bad_alloc", [] { throw std::bad_alloc(); }, kOrdOutOfMemory},
      {"std::system_error",
       [] {
         throw std::system_error(
             std::make_error_code(std::errc::resource_deadlock_would_occur));
       },
       kOrdOutOfMemory},
      {"std::logic_error", [] { throw std::logic_error("fault"); },
       kUnexpectedFailure},
      {"std::runtime_error", [] { throw std::runtime_error("fault"); },
       kUnexpectedFailure},
      {"an int", [] { throw 3; }, kUnexpectedFailure},
  };
  ASSERT_TRUE(free_for_another_thread());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    bool held_in_body = false;
    const int16_t rc = run_export([&]() -> int16_t {
      held_in_body = !free_for_another_thread();
      c.act();
      return kResult;
    });
    EXPECT_EQ(rc, c.code);
    EXPECT_TRUE(held_in_body) << "the body ran without the frame lock";
    EXPECT_TRUE(free_for_another_thread()) << "the frame lock was kept";
  }
}

TEST(FrameLock, RunInFrameGivesItsOwnAnswersAndNests) {
  const host::GuardAnswers<int32_t> answers{-1, -2};
  EXPECT_EQ(run_in_frame(answers, []() -> int32_t { throw std::bad_alloc(); }),
            -1);
  EXPECT_EQ(
      run_in_frame(answers, []() -> int32_t { throw std::out_of_range("x"); }),
      -2);
  // An export that calls another: the inner call takes the lock again on
  // the same thread, and its failure stays its own.
  const int32_t outer = run_in_frame(answers, [&]() -> int32_t {
    const int16_t inner =
        run_export([]() -> int16_t { throw std::bad_alloc(); });
    return inner == kOrdOutOfMemory && !free_for_another_thread() ? 5 : 6;
  });
  EXPECT_EQ(outer, 5);
  EXPECT_TRUE(free_for_another_thread());
}

}  // namespace
}  // namespace recmgr::exports
