// tests/recmgr/support/page_sizes.h - the page sizes the record manager's
// suites run at, one table for every value-parameterized suite, the names
// their cases get, and the scaling of a workload written for the create's
// 2,048-byte pages to another page size.
//
// A workload keeps its shape at every page size when its record lengths
// grow with the page: the same operations then split, span and empty about
// as many pages. Each page written costs in proportion to its size, so a
// suite may run fewer operations on larger pages (operations_at).
#ifndef ORDX_TESTS_RECMGR_SUPPORT_PAGE_SIZES_H
#define ORDX_TESTS_RECMGR_SUPPORT_PAGE_SIZES_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "recmgr/format/encoded_record_format.h"
#include "recmgr/format/header_format.h"

namespace recmgr::testing {

// The smallest page a create offers, its default, one between and the
// largest. INSTANTIATE_TEST_SUITE_P(PageSizes, Suite,
// ::testing::ValuesIn(kTestedPageSizes), PageSizeName()).
inline constexpr std::array<uint16_t, 4> kTestedPageSizes = {1024, 2048, 8192,
                                                             32768};
static_assert(std::all_of(kTestedPageSizes.begin(), kTestedPageSizes.end(),
                          [](uint16_t p) {
                            return format::is_creatable_page_size(p);
                          }));

// The page size the suites' workloads were written for.
inline constexpr uint16_t kReferencePageSize = format::kCreatedPageSize;

// The most record data a record of the exports can hold whatever the page
// size, less room for the other fields of the suites' layouts.
inline constexpr std::size_t kLongestNotes = format::kMaxEncodedLength - 1500;

// The name of a case: "Page1024". Any TestParamInfo whose param is the
// page size.
struct PageSizeName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return "Page" + std::to_string(info.param);
  }
};

// `bytes`, a length written for pages of `written_for` bytes, at
// `page_size`.
constexpr std::size_t bytes_at(std::size_t bytes, uint16_t page_size,
                               uint16_t written_for = kReferencePageSize) {
  return bytes * page_size / written_for;
}

// `count` operations written for pages of `written_for` bytes, at
// `page_size`: as many on smaller pages, proportionally fewer on larger
// ones, never fewer than `least`.
constexpr int operations_at(int count, uint16_t page_size, int least,
                            uint16_t written_for = kReferencePageSize) {
  const int scaled =
      page_size <= written_for
          ? count
          : static_cast<int>(int64_t{count} * written_for / page_size);
  return std::max(scaled, least);
}

}  // namespace recmgr::testing

#endif  // ORDX_TESTS_RECMGR_SUPPORT_PAGE_SIZES_H
