// tests/recmgr/engine/engine_fault_sweep_slow_test.cc - fault sweeps over
// the engine's writers: for n = 1, 2, ... the nth file, allocation or lock
// call fails, until one run injects nothing. Every failure must give one
// of kOrdDiskFull, kOrdOutOfMemory, kOrdDosError, kOrdDiskError and
// kOrdDataValidityCheck, leave nothing held, and let the dataset close and
// open again; where no write reached the files the dataset must still be
// sound.
// How many runs the checker finds sound is printed. Every scenario runs at
// every page size of the table, its records as long in pages as at 1,024.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "platform/test_hooks.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/page.h"
#include "tests/recmgr/support/dataset_fixture.h"
#include "tests/recmgr/support/page_sizes.h"

namespace recmgr::engine {
namespace {

using recmgr::testing::bytes_at;
using recmgr::testing::kTestedPageSizes;
using recmgr::testing::PageSizeName;
using testing::Bytes;
using testing::DatasetPlan;
using testing::DatasetTest;
using testing::EntryPlan;
using testing::key_bytes;
using testing::PagePlan;
using testing::pattern;

// The scenarios' lengths were written for pages of this size.
constexpr uint16_t kShapedFor = 1024;

// Every hookable call the engine's writers make.
constexpr uint64_t kSweptCalls =
    ORDX_OPS_FILES | ORDX_OP_BIT(ORDX_OP_GLOBAL_ALLOC) |
    ORDX_OP_BIT(ORDX_OP_GLOBAL_REALLOC) | ORDX_OP_BIT(ORDX_OP_GLOBAL_LOCK);
// Below 32: the retry rule does not try again.
constexpr uint16_t kInjectedError = 29;

EntryPlan one(const std::string& key) {
  return {key, format::kOnlyFragment, key_bytes(key + "-data")};
}

struct Scenario {
  const char* name;
  std::function<DatasetPlan()> plan;
  std::function<int(DatasetTest&)> operation;
  std::function<bool(DatasetTest&)> done;  // the operation took effect
};

// The scenarios on pages of `page_size` bytes.
std::vector<Scenario> scenarios(uint16_t page_size) {
  const auto full_page = [page_size] {
    return testing::full_page_plan(page_size);
  };
  const auto at = [page_size](std::size_t bytes) {
    return bytes_at(bytes, page_size, kShapedFor);
  };
  return {
      {"split with growth", full_page,
       [](DatasetTest& t) { return t.put("z", pattern(20, 1)); },
       [](DatasetTest& t) { return t.get("z") == pattern(20, 1); }},
      {"record over two splits",
       [=] {
         DatasetPlan plan;
         plan.pageSize = page_size;
         plan.pages = {{{{"a1", format::kOnlyFragment, pattern(at(300), 1)},
                         {"a2", format::kOnlyFragment, pattern(at(300), 2)}}}};
         return plan;
       },
       [=](DatasetTest& t) { return t.put("b", pattern(at(1500), 3)); },
       [=](DatasetTest& t) { return t.get("b") == pattern(at(1500), 3); }},
      {"replace that splits", full_page,
       [=](DatasetTest& t) { return t.put("m1", pattern(at(900), 4)); },
       [=](DatasetTest& t) { return t.get("m1") == pattern(at(900), 4); }},
      {"delete that moves the last page",
       [page_size] {
         DatasetPlan plan = testing::sample_plan();
         plan.pageSize = page_size;
         return plan;
       },
       [](DatasetTest& t) { return t.erase("fig"); },
       [](DatasetTest& t) { return !t.get("fig").has_value(); }},
      {"delete that gives a slot back",
       [page_size] {
         DatasetPlan plan;
         plan.pageSize = page_size;
         plan.pages = {{{one("a")}}, {{one("b")}}};
         return plan;
       },
       [](DatasetTest& t) { return t.erase("b"); },
       [](DatasetTest& t) { return !t.get("b").has_value(); }},
  };
}

class EngineFaultSweepTest : public DatasetTest,
                             public ::testing::WithParamInterface<uint16_t> {};

TEST_P(EngineFaultSweepTest, EveryFailureGivesACodeAndTheDatasetOpensAgain) {
  const std::set<int> known_codes = {kOrdDiskFull, kOrdOutOfMemory,
                                     kOrdDosError, kOrdDiskError,
                                     kOrdDataValidityCheck};
  for (const Scenario& s : scenarios(GetParam())) {
    SCOPED_TRACE(s.name);
    int runs = 0;
    int sound = 0;
    for (uint32_t n = 1;; ++n) {
      SCOPED_TRACE("failing call " + std::to_string(n));
      open_attached(s.plan());
      ASSERT_NE(cb_, nullptr);
      OrdxHookReset();
      OrdxHookFailMask(kSweptCalls, n, 0, kInjectedError);
      const int rc = s.operation(*this);
      uint32_t injected = 0;
      for (int op = 0; op < ORDX_OP_COUNT; ++op) {
        injected += OrdxHookInjected(static_cast<OrdxHookOp>(op));
      }
      const bool wrote = OrdxHookCalls(ORDX_OP_LWRITE) > 0;
      OrdxHookReset();
      if (injected == 0) {
        EXPECT_EQ(rc, 0);
        release_block();
        break;
      }
      ++runs;
      EXPECT_TRUE(rc == 0 || known_codes.count(rc)) << "code " << rc;
      const auto problems = check_closed();
      ASSERT_NE(cb_, nullptr) << "the dataset did not open again";
      if (problems.empty()) ++sound;
      if (rc == 0) {
        EXPECT_TRUE(s.done(*this)) << "success without effect";
      }
      if (rc == 0 || !wrote) {
        EXPECT_TRUE(problems.empty()) << describe(problems);
      }
      release_block();
    }
    std::cout << "[ sweep    ] " << s.name << ": " << runs
              << " injected failures, " << sound << " left a sound dataset\n";
  }
}

INSTANTIATE_TEST_SUITE_P(PageSizes, EngineFaultSweepTest,
                         ::testing::ValuesIn(kTestedPageSizes), PageSizeName());

}  // namespace
}  // namespace recmgr::engine
