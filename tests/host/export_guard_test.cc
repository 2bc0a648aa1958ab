// tests/host/export_guard_test.cc - the export guard: what an export
// answers for each kind of thing its body throws, and the body's own
// result when it throws nothing.
#include "host/export_guard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <future>
#include <ios>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

namespace host {
namespace {

constexpr int16_t kResult = 42;  // what a body returns
constexpr int16_t kOutOfResources = 12;
constexpr int16_t kUnexpected = 9999;
constexpr int16_t kOneAnswer = -1;  // the single-answer form's failure

enum class Answer { kResult, kOutOfResources, kUnexpected };

struct Case {
  const char* note;
  std::function<void()> act;  // throws, or not
  Answer answer;
};

const Case kCases[] = {
    {"nothing thrown", [] {}, Answer::kResult},
    {"std::bad_alloc", [] { throw std::bad_alloc(); }, Answer::kOutOfResources},
    {"std::bad_array_new_length (a bad_alloc)",
     [] { throw std::bad_array_new_length(); }, Answer::kOutOfResources},
    {"std::system_error",
     [] {
       throw std::system_error(
           std::make_error_code(std::errc::resource_unavailable_try_again));
     },
     Answer::kOutOfResources},
    {"std::ios_base::failure (a system_error)",
     [] { throw std::ios_base::failure("stream"); }, Answer::kOutOfResources},
    {"std::runtime_error", [] { throw std::runtime_error("fault"); },
     Answer::kUnexpected},
    {"std::length_error", [] { throw std::length_error("too long"); },
     Answer::kUnexpected},
    {"std::logic_error", [] { throw std::logic_error("fault"); },
     Answer::kUnexpected},
    {"std::future_error (a logic_error)",
     [] { throw std::future_error(std::future_errc::no_state); },
     Answer::kUnexpected},
    {"an int", [] { throw 7; }, Answer::kUnexpected},
    {"a string", [] { throw std::string("text"); }, Answer::kUnexpected},
};

int16_t expected(Answer answer) {
  switch (answer) {
    case Answer::kResult:
      return kResult;
    case Answer::kOutOfResources:
      return kOutOfResources;
    case Answer::kUnexpected:
      return kUnexpected;
  }
  return 0;
}

TEST(ExportGuard, EachThrownThingGetsItsAnswerAndTheBodyRunsOnce) {
  const GuardAnswers<int16_t> answers{kOutOfResources, kUnexpected};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.note);
    int runs = 0;
    const int16_t got = run_guarded(answers, [&]() -> int16_t {
      ++runs;
      c.act();
      return kResult;
    });
    EXPECT_EQ(got, expected(c.answer));
    EXPECT_EQ(runs, 1);
  }
}

TEST(ExportGuard, SingleAnswerFormGivesItForEveryThrownThing) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.note);
    const int16_t got = run_guarded<int16_t>(kOneAnswer, [&]() -> int16_t {
      c.act();
      return kResult;
    });
    EXPECT_EQ(got, c.answer == Answer::kResult ? kResult : kOneAnswer);
  }
}

TEST(ExportGuard, AnswersOfOtherTypesComeBackUnchanged) {
  // As for an export that returns a host string handle: the answers are
  // handles too.
  const GuardAnswers<uint32_t> answers{0u, 0xFFFF0000u};
  EXPECT_EQ(run_guarded(answers, []() -> uint32_t { return 0x12340002u; }),
            0x12340002u);
  EXPECT_EQ(run_guarded(answers, []() -> uint32_t { throw std::bad_alloc(); }),
            0u);
  EXPECT_EQ(
      run_guarded(answers, []() -> uint32_t { throw std::out_of_range("x"); }),
      0xFFFF0000u);
}

}  // namespace
}  // namespace host
