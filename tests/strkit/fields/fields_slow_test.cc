// Randomized properties of the delimited fields (fixed seeds): the exports
// against a plain model of fields, put-then-get, insert-then-remove, the
// count identity, and sorted insertion keeping a list ordered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "include/lexorn.h"
#include "tests/strkit/text/string_fixture.h"

namespace {

using FieldsSlowTest = StringFixture;

// Each test adds its own offset to this seed, so their random streams differ.
constexpr uint32_t kSeed = 7031;

unsigned Fold(unsigned char b) { return b >= 'A' && b <= 'Z' ? b + 32 : b; }

// The text as the settled order sees it: A-Z folded when `fold`.
std::string Key(std::string s, bool fold) {
  if (fold) {
    for (char& c : s)
      c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
  }
  return s;
}

// A plain model: try every start, a match skips past itself.
std::vector<size_t> Occurrences(const std::string& t, const std::string& d,
                                bool fold) {
  // Matches exactly as Fold-aware byte compares and skips past each match, so occurrences never
  // overlap.
  std::vector<size_t> at;
  if (d.empty()) return at;
  for (size_t i = 0; i + d.size() <= t.size();) {
    bool match = true;
    for (size_t j = 0; j < d.size() && match; ++j) {
      const auto x = static_cast<unsigned char>(t[i + j]);
      const auto y = static_cast<unsigned char>(d[j]);
      match = fold ? Fold(x) == Fold(y) : x == y;
    }
    if (match) {
      at.push_back(i);
      i += d.size();
    } else {
      ++i;
    }
  }
  return at;
}

// Holds one more field than delimiters, with begins and fields indexed alike.
struct Model {
  std::vector<size_t> delimiters;
  std::vector<size_t> begins;  // of each field
  std::vector<std::string> fields;
};

// Splits on exact matches only. For example, "a,,b" with "," gives delimiters {1, 2}, begins {0,
// 2, 3} and fields "a", "" and "b".
Model Split(const std::string& t, const std::string& d) {
  Model m;
  m.delimiters = Occurrences(t, d, false);
  size_t begin = 0;
  for (size_t at : m.delimiters) {
    m.begins.push_back(begin);
    m.fields.push_back(t.substr(begin, at - begin));
    begin = at + d.size();
  }
  m.begins.push_back(begin);
  m.fields.push_back(t.substr(begin));
  return m;
}

// Returns k + 1 for a zero-based p inside field k, -(k + 1) inside delimiter k, and 0 past the
// end. For example, p 1 in "a,b" gives -1. An empty field holds no position, so p falls through to
// its delimiter.
int16_t ModelTell(const Model& m, size_t d_size, size_t text_size, size_t p) {
  if (p >= text_size) return 0;
  for (size_t k = 0; k < m.fields.size(); ++k) {
    if (p < m.begins[k] + m.fields[k].size()) return int16_t(k + 1);
    if (k < m.delimiters.size() && p < m.delimiters[k] + d_size) {
      return int16_t(-(k + 1));
    }
  }
  return 0;
}

// A random text over a few bytes so delimiters recur and overlap.
std::string RandomText(std::mt19937& rng, size_t max_length,
                       const std::string& alphabet) {
  std::uniform_int_distribution<size_t> length(0, max_length);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string text(length(rng), ' ');
  for (char& c : text) c = alphabet[pick(rng)];
  return text;
}

TEST_F(FieldsSlowTest, ReadingExportsAgreeWithAPlainModel) {
  std::mt19937 rng(kSeed);
  for (int round = 0; round < 20000; ++round) {
    SCOPED_TRACE(testing::Message() << "seed " << kSeed << " round " << round);
    // Odd rounds: long self-similar delimiters over two letters.
    const bool odd = round % 2 == 1;
    const std::string t = RandomText(rng, odd ? 80 : 40, odd ? "ab" : "abA,");
    std::string d = RandomText(rng, odd ? 6 : 3, odd ? "ab" : "ab,");
    // Every round needs a non-empty delimiter, since RandomText may return an empty one.
    if (d.empty()) d = "a";
    const Model m = Split(t, d);
    const HSTR text = Str(t);
    const HSTR delim = Str(d);
    ASSERT_EQ(t.empty() ? 0 : int16_t(m.delimiters.size()),
              DS_COUNTDLMS(text, delim));
    ASSERT_EQ(DS_COUNTDLMS(text, delim) + 1, DS_COUNTFIELDS(text, delim));
    // n runs from 0 to one past the field count, so both refused ends are checked.
    for (int16_t n = 0; n <= int16_t(m.fields.size()) + 1; ++n) {
      const bool has_field = n >= 1 && size_t(n) <= m.fields.size();
      ASSERT_EQ(has_field ? m.fields[n - 1] : "",
                Take(DS_GETFIELD(text, delim, &n)));
      const bool has_dlm = n >= 1 && size_t(n) <= m.delimiters.size();
      ASSERT_EQ(has_dlm ? int32_t(m.delimiters[n - 1] + 1) : 0,
                DS_FINDDLM(text, delim, &n));
    }
    for (int32_t p = 0; p <= int32_t(t.size()) + 1; ++p) {
      const int16_t expected =
          p < 1 ? 0 : ModelTell(m, d.size(), t.size(), size_t(p - 1));
      ASSERT_EQ(expected, DS_TELLFIELD(text, delim, &p)) << "position " << p;
    }
  }
}

// Whether the model's field k matches `v` under match kind 1 to 3.
bool ModelMatches(const Model& m, const std::string& t, size_t k,
                  const std::string& v, int mode) {
  // The low two bits choose the match kind, and bit 4 folds A-Z.
  const bool fold = (mode & 4) != 0;
  const std::string& f = m.fields[k];
  switch (mode & 3) {
    case 1:
      return Key(f, fold) == Key(v, fold);
    case 2: {
      // Kind 2 tests the text from the field's start, so a prefix may run on past the field's end
      // into delimiters and later fields.
      const std::string rest = t.substr(m.begins[k]);
      return v.size() <= rest.size() &&
             Key(rest.substr(0, v.size()), fold) == Key(v, fold);
    }
    default:
      // An empty field never matches in kind 3, not even an empty value.
      return !f.empty() && Key(f, fold).find(Key(v, fold)) != std::string::npos;
  }
}

TEST_F(FieldsSlowTest, FindFieldAgreesWithAPlainModel) {
  std::mt19937 rng(kSeed + 1);
  for (int round = 0; round < 10000; ++round) {
    SCOPED_TRACE(testing::Message()
                 << "seed " << kSeed + 1 << " round " << round);
    const std::string t = RandomText(rng, 30, "aAbB,");
    const std::string v = RandomText(rng, 3, "aAbB,");
    const Model m = Split(t, ",");
    const HSTR text = Str(t);
    const HSTR comma = Str(",");
    const HSTR value = Str(v);
    for (int16_t mode : {1, 2, 3, 5, 6, 7}) {
      for (int16_t first = 0; first <= int16_t(m.fields.size()) + 1; ++first) {
        int16_t expected = 0;
        // The search starts at field first, with 0 treated as 1. The expected result stays 0 when
        // no field matches.
        for (size_t k = std::max<int>(first, 1) - 1; k < m.fields.size(); ++k) {
          if (ModelMatches(m, t, k, v, mode)) {
            expected = int16_t(k + 1);
            break;
          }
        }
        ASSERT_EQ(expected, DS_FINDFIELD(text, comma, &first, value, &mode))
            << "mode " << mode << " first " << first << " value " << v;
      }
    }
  }
}

TEST_F(FieldsSlowTest, PutThenGetGivesTheValue) {
  std::mt19937 rng(kSeed + 2);
  const std::string delimiters[] = {",", "\r\n", "::", "|", "<>"};
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(testing::Message()
                 << "seed " << kSeed + 2 << " round " << round);
    const std::string& d = delimiters[round % 5];
    std::string t;
    const int fields = std::uniform_int_distribution<int>(0, 6)(rng);
    for (int k = 0; k < fields; ++k) {
      // Fields are joined by d, and zero fields give the empty text.
      t += (k ? d : "") + RandomText(rng, 5, "abcXYZ ");
    }
    const std::string v = RandomText(rng, 6, "pqR ");
    const HSTR delim = Str(d);
    const HSTR value = Str(v);
    // Numbers up to three past the last field force put to add delimiters before the value.
    for (int16_t n = 1; n <= fields + 3; ++n) {
      const HSTR put = DS_PUTFIELD(Str(t), delim, &n, value);
      ASSERT_EQ(v, Take(DS_GETFIELD(put, delim, &n))) << "field " << n;
      // The put result is read, not taken, so it must be freed here.
      HostStrFree(put);
    }
  }
}

TEST_F(FieldsSlowTest, InsertThenRemoveGivesTheTextBack) {
  std::mt19937 rng(kSeed + 3);
  const std::string delimiters[] = {",", "\r\n", "::", "|", "<>"};
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(testing::Message()
                 << "seed " << kSeed + 3 << " round " << round);
    const std::string& d = delimiters[round % 5];
    // Non-empty fields: an empty neighbour would lose its delimiter, as
    // removal puts none next to an empty part.
    std::string t;
    const int fields = std::uniform_int_distribution<int>(1, 6)(rng);
    for (int k = 0; k < fields; ++k) {
      // Each field starts with its own letter, so none is empty.
      t += (k ? d : "") + std::string(1, 'a' + k) + RandomText(rng, 4, "xyz");
    }
    const HSTR text = Str(t);
    const HSTR delim = Str(d);
    const HSTR value = Str(RandomText(rng, 5, "pq"));
    for (int16_t n = 1; n <= fields + 1; ++n) {
      int16_t at = n;
      const HSTR inserted = DS_INSERTFIELD(text, delim, &at, value);
      // After the insert there must be exactly one more field before removal undoes it.
      ASSERT_EQ(fields + 1, DS_COUNTFIELDS(inserted, delim));
      ASSERT_EQ(t, Take(DS_REMOVEFIELD(inserted, delim, &n))) << "field " << n;
      HostStrFree(inserted);
    }
  }
}

TEST_F(FieldsSlowTest, FieldCountIsDelimiterCountPlusOne) {
  std::mt19937 rng(kSeed + 4);
  for (int round = 0; round < 5000; ++round) {
    SCOPED_TRACE(testing::Message()
                 << "seed " << kSeed + 4 << " round " << round);
    const HSTR text = Str(RandomText(rng, 60, "ab,;"));
    // RandomText may return an empty delimiter, so the identity is also checked for one.
    const HSTR delim = Str(RandomText(rng, 3, "ab,;"));
    ASSERT_EQ(DS_COUNTDLMS(text, delim) + 1, DS_COUNTFIELDS(text, delim));
  }
}

// True when every field sorts strictly after the one before it
// (std::string compares bytes as unsigned values, and a prefix first).
bool Ordered(const std::string& t, const std::string& d, bool fold) {
  const Model m = Split(t, d);
  for (size_t k = 1; k < m.fields.size(); ++k) {
    if (!(Key(m.fields[k - 1], fold) < Key(m.fields[k], fold))) return false;
  }
  return true;
}

TEST_F(FieldsSlowTest, SortedInsertionKeepsTheFieldsOrdered) {
  std::mt19937 rng(kSeed + 5);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(testing::Message()
                 << "seed " << kSeed + 5 << " round " << round);
    const bool fold = round % 2 == 1;
    const std::string d = round % 3 == 0 ? "," : "\r\n";
    const HSTR delim = Str(d);
    std::string t;
    for (int i = 0; i < 150; ++i) {
      // Bytes above 0x7F are left unchanged by Fold and compare as unsigned values.
      const std::string v = RandomText(rng, 4, "abAB\x80\xff");
      int16_t n = fold ? -2 : -1;
      const HSTR text = Str(t);
      const HSTR result = DS_INSERTFIELD(text, delim, &n, Str(v));
      // A refused insertion gives the null handle, and the equal field, read back from the
      // unchanged text, must match the value under the same folding.
      if (n < 0) {  // refused: field -n equals the value
        ASSERT_EQ(0u, result);
        const int16_t equal = static_cast<int16_t>(-n);
        ASSERT_EQ(Key(v, fold),
                  Key(Take(DS_GETFIELD(text, delim, &equal)), fold));
        continue;
      }
      ASSERT_GE(n, 1);
      // A null result with n of 1 or more is accepted only when the empty value meets the empty
      // text.
      if (result == 0) {  // the empty value into the empty text
        ASSERT_TRUE(t.empty() && v.empty());
        continue;
      }
      ASSERT_EQ(v, Take(DS_GETFIELD(result, delim, &n))) << "field " << n;
      t = Take(result);
      ASSERT_TRUE(Ordered(t, d, fold)) << t;
    }
    // More than 20 fields after 150 tries shows that most insertions were not refused.
    ASSERT_GT(Split(t, d).fields.size(), 20u);
  }
}

}  // namespace
