// Dropping the spaces that follow a space, every way (SSE2; SSSE3 and
// AVX-512 VBMI2 where this processor has them) against the byte rule, over
// random texts with runs beginning and ending at every place of a 64-byte
// block, with the output buffer cut to exactly what the contract allows.
#include "strkit/text/space_runs.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

namespace strkit::text {
namespace {

// The rule, byte by byte.
std::string WithoutRepeatedSpaces(const std::string& text) {
  std::string kept;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ' ' || i == 0 || text[i - 1] != ' ') kept += text[i];
  }
  return kept;
}

using DropWay = size_t (*)(std::string_view, char*);

// `way` applied to `text` in a buffer of exactly the size the contract asks
// for, so a write past it is a heap overflow under AddressSanitizer.
std::string Dropped(DropWay way, const std::string& text) {
  const size_t room = text.size() + kSpaceRunsOverrun;
  const auto out = std::make_unique<char[]>(room);
  const size_t kept = way(text, out.get());
  EXPECT_LE(kept, text.size());
  return std::string(out.get(), kept);
}

// Runs of 0 to 150 spaces or other bytes (zero, 0xA0, letters), so runs
// start and end at every place of a block and some blocks hold no space or
// only spaces.
std::string RandomSpacedText(std::mt19937& rng, size_t length) {
  std::uniform_int_distribution<int> run(0, 150), kind(0, 3);
  const char others[] = {'a', '\0', '\xa0', ' '};
  std::string text;
  while (text.size() < length) {
    const int k = kind(rng);
    const auto n = static_cast<size_t>(k == 0 ? run(rng) : run(rng) % 4);
    text.append(n, others[k]);
  }
  text.resize(length);
  return text;
}

void ExpectTheRule(DropWay way) {
  constexpr uint32_t kSeed = 97531;
  std::mt19937 rng(kSeed);
  std::uniform_int_distribution<size_t> length(0, 700);
  for (int round = 0; round < 1500; ++round) {
    SCOPED_TRACE(testing::Message() << "seed " << kSeed << " round " << round);
    const std::string text =
        RandomSpacedText(rng, round < 3 ? 65535 : length(rng));
    ASSERT_EQ(WithoutRepeatedSpaces(text), Dropped(way, text));
  }
  const std::string fixed[] = {
      "",
      " ",
      "  ",
      std::string(64, ' '),
      std::string(64, ' ') + "x" + std::string(200, ' '),
      std::string(63, 'x') + "  " + std::string(100, 'y')};
  for (const std::string& text : fixed) {
    ASSERT_EQ(WithoutRepeatedSpaces(text), Dropped(way, text)) << text.size();
  }
}

TEST(SpaceRuns, Sse2WayFollowsTheRule) {
  ExpectTheRule(drop_repeated_spaces_sse2);
}

TEST(SpaceRuns, ShuffleWayFollowsTheRule) {
  if (!processor_shuffles_bytes()) GTEST_SKIP() << "no SSSE3 on this processor";
  ExpectTheRule(drop_repeated_spaces_shuffle);
}

TEST(SpaceRuns, CompressWayFollowsTheRule) {
  if (!processor_compresses_bytes()) {
    GTEST_SKIP() << "no AVX-512 VBMI2 on this processor";
  }
  ExpectTheRule(drop_repeated_spaces_compress);
}

TEST(SpaceRuns, ChosenWayFollowsTheRule) {
  ExpectTheRule(drop_repeated_spaces);
}

}  // namespace
}  // namespace strkit::text
