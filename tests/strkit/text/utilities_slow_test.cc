// Randomized properties of the text utilities (fixed seeds): reversing
// twice and translating through equal sets give the text back, and the
// byte filters split a text between them; trimming is settled
// after one pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "include/lexorn.h"
#include "tests/strkit/text/string_fixture.h"

namespace {

using UtilitiesSlowTest = StringFixture;

constexpr uint32_t kSeed = 20240611;

// A random text of 0 to `max_length` bytes over all byte values, or over the
// first `alphabet` values from `base` when asked.
std::string RandomText(std::mt19937& rng, size_t max_length,
                       unsigned alphabet = 256, unsigned base = 0) {
  std::uniform_int_distribution<size_t> length(0, max_length);
  std::uniform_int_distribution<unsigned> byte(0, alphabet - 1);
  std::string text(length(rng), '\0');
  for (char& c : text) c = static_cast<char>(base + byte(rng));
  return text;
}

TEST_F(UtilitiesSlowTest, ReverseTwiceGivesTheTextBack) {
  std::mt19937 rng(kSeed);
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(testing::Message() << "seed " << kSeed << " round " << round);
    const std::string text = RandomText(rng, round < 10 ? 65535 : 300);
    const std::string once = Take(US_REVERSE(Str(text)));
    ASSERT_EQ(std::string(text.rbegin(), text.rend()), once);
    ASSERT_EQ(text, Take(US_REVERSE(Str(once))));
  }
}

TEST_F(UtilitiesSlowTest, TranslateWithEqualSetsGivesTheTextBack) {
  std::mt19937 rng(kSeed + 1);
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(testing::Message()
                 << "seed " << kSeed + 1 << " round " << round);
    const std::string text = RandomText(rng, 300);
    const HSTR set = Str(RandomText(rng, 40));
    ASSERT_EQ(text, Take(US_TRANSLATE(Str(text), set, set)));
  }
}

TEST_F(UtilitiesSlowTest, StripOutAndLeaveOnlySplitTheTextBetweenThem) {
  std::mt19937 rng(kSeed + 2);
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(testing::Message()
                 << "seed " << kSeed + 2 << " round " << round);
    const std::string text = RandomText(rng, 200, 16, ' ');
    const std::string set = RandomText(rng, 6, 16, ' ');
    const HSTR t = Str(text);
    const HSTR s = Str(set);
    const std::string stripped = Take(US_STRIPOUT(t, s));
    const std::string left = Take(US_LEAVEONLY(t, s));
    ASSERT_EQ(text.size(), stripped.size() + left.size());
    for (char c : stripped) ASSERT_EQ(std::string::npos, set.find(c));
    for (char c : left) ASSERT_NE(std::string::npos, set.find(c));
    // A trimmed text has no blank at either end and no two in a row, and
    // trimming it again changes nothing.
    const std::string trimmed = Take(US_TRIM(t));
    ASSERT_EQ(std::string::npos, trimmed.find("  "));
    if (!trimmed.empty()) {
      ASSERT_NE(' ', trimmed.front());
      ASSERT_NE(' ', trimmed.back());
    }
    ASSERT_EQ(trimmed, Take(US_TRIM(Str(trimmed))));
  }
}

}  // namespace
