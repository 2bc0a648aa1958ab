// The byte scans against plain loops: counts, the place of the k-th match
// and the 64-byte masks, over random texts long enough to cross the counted
// super-blocks, the masked blocks and the byte-by-byte tail.
#include "strkit/common/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace strkit::common {
namespace {

constexpr size_t kNone = std::string_view::npos;

TEST(ByteScan, CountsAndPlacesAgreeWithAPlainLoop) {
  constexpr uint32_t kSeed = 4321;
  std::mt19937 rng(kSeed);
  std::uniform_int_distribution<size_t> length(0, 1200);
  // Few values, so matches are dense in some texts and rare in others.
  const unsigned char values[] = {',', 0x00, 0xff, 0x80};
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE(testing::Message() << "seed " << kSeed << " round " << round);
    std::uniform_int_distribution<int> pick(0, 1 + round % 3);
    std::string text(length(rng), ' ');
    for (char& c : text) c = static_cast<char>(values[pick(rng)]);
    const unsigned char b = values[round % 4];
    std::vector<size_t> places;
    for (size_t i = 0; i < text.size(); ++i) {
      if (static_cast<unsigned char>(text[i]) == b) places.push_back(i);
    }
    ASSERT_EQ(places.size(), count_byte(text, b));
    for (size_t k = 0; k <= places.size() + 1; ++k) {
      size_t seen = kNone;
      const size_t at = find_nth_byte(text, b, k, seen);
      const bool exists = k >= 1 && k <= places.size();
      ASSERT_EQ(exists ? places[k - 1] : kNone, at) << "k " << k;
      ASSERT_EQ(std::min(k, places.size()), seen) << "k " << k;
    }
  }
}

TEST(ByteScan, MaskSetsTheBitOfEveryMatchingByte) {
  for (unsigned b = 0; b < 256; ++b) {
    // Every third byte is b; the others differ from it in a low bit.
    std::string block(64, '\0');
    uint64_t expected = 0;
    for (unsigned i = 0; i < 64; ++i) {
      block[i] = static_cast<char>(i % 3 == 0 ? b : b ^ (1 + i % 5));
      if (i % 3 == 0) expected |= uint64_t{1} << i;
    }
    const auto byte = static_cast<unsigned char>(b);
    ASSERT_EQ(expected, match_mask_64(block.data(), byte)) << b;
  }
  EXPECT_EQ(~uint64_t{0}, match_mask_64(std::string(64, ' ').data(), ' '));
}

}  // namespace
}  // namespace strkit::common
