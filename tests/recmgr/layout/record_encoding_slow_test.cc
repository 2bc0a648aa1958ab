// Randomized round trips of encode_record and decode_record against a plain
// reference encoder, with records cut short at every kind of place.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "recmgr/codes/return_codes.h"
#include "recmgr/layout/record_decoder.h"
#include "recmgr/layout/record_encoder.h"
#include "tests/recmgr/layout/layout_fixture.h"

namespace recmgr::layout {
namespace {

using testing::Bytes;
using testing::HostBlock;
using testing::new_string;
using testing::text_of;

struct Field {
  char type;          // % & ! # @ $ or F (fixed string)
  std::size_t width;  // bytes in the host variable
};

// A random layout: fields with separators and markers that the encoder
// passes over.
std::vector<Field> random_fields(std::mt19937& rng, std::string& layout) {
  static const char* const kPrefixes[] = {"", " ", ",", "X", "X7", ", X12 "};
  static const Field kTypes[] = {{'%', 2}, {'&', 4}, {'!', 4}, {'#', 8},
                                 {'@', 8}, {'$', 4}, {'F', 0}};
  std::vector<Field> fields(1 + rng() % 8);
  layout.clear();
  for (Field& f : fields) {
    f = kTypes[rng() % 7];
    layout += kPrefixes[rng() % 6];
    if (f.type == 'F') {
      f.width = rng() % 12;
      layout += "$*" + std::to_string(f.width);
    } else {
      layout += f.type;
    }
  }
  return fields;
}

class RecordRandomTest : public testing::LayoutTest {
 protected:
  // Fills the host variable at random; returns the reference encoding and
  // the end offset of each field in it.
  Bytes fill(std::mt19937& rng, const std::vector<Field>& fields,
             HostBlock& host, std::vector<std::size_t>& ends) {
    Bytes expected;
    std::size_t h = 0;
    for (const Field& f : fields) {
      if (f.type == '$') {
        const int kind = static_cast<int>(rng() % 3);  // null, empty, text
        std::string text(kind == 2 ? 1 + rng() % 30 : 0, 'a');
        for (char& c : text) c = static_cast<char>(rng());
        const HSTR s = kind == 0 ? 0 : new_string(text);
        host.put_handle(h, s);
        if (s != 0) strings_.push_back(s);
        expected.push_back(static_cast<uint8_t>(text.size()));
        expected.push_back(0);
        expected.insert(expected.end(), text.begin(), text.end());
      } else {
        Bytes bytes(f.width);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        if (f.type == 'F') {
          const std::size_t blanks = rng() % (f.width + 1);
          std::fill(bytes.end() - static_cast<std::ptrdiff_t>(blanks),
                    bytes.end(), uint8_t{' '});
          std::size_t n = f.width;
          while (n > 0 && bytes[n - 1] == ' ') --n;
          expected.push_back(static_cast<uint8_t>(n));
          expected.push_back(0);
          expected.insert(expected.end(), bytes.begin(),
                          bytes.begin() + static_cast<std::ptrdiff_t>(n));
        } else {
          expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
        host.put(h, bytes);
      }
      h += f.width;
      ends.push_back(expected.size());
    }
    return expected;
  }

  void free_strings(HostBlock& copy, const std::vector<Field>& fields) {
    std::size_t h = 0;
    for (const Field& f : fields) {
      if (f.type == '$') HostStrFree(copy.handle_at(h));
      h += f.width;
    }
  }

  std::vector<HSTR> strings_;
};

TEST_F(RecordRandomTest, RoundTripsMatchTheReferenceEncoding) {
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::string layout;
    const std::vector<Field> fields = random_fields(rng, layout);
    std::size_t size = 0;
    for (const Field& f : fields) size += f.width;
    const auto offset = static_cast<uint32_t>(rng() % 5);
    // The variable ends exactly at its block's end (an address at the end
    // itself lies in no block, so an empty variable gets one spare byte).
    HostBlock host(static_cast<uint32_t>(size) + offset + 1 + (size == 0),
                   offset + 1);
    std::vector<std::size_t> ends;
    const Bytes expected = fill(rng, fields, host, ends);

    uint16_t block = 0;
    ASSERT_EQ(encode_record(host.record(), layout, block), 0) << layout;
    const auto* image = static_cast<const uint8_t*>(GlobalLock(block));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(Bytes(image + 2, image + 2 + expected.size()), expected);
    GlobalUnlock(block);
    GlobalFree(block);

    // Decode every prefix of the encoding into a fresh variable.
    const std::size_t cut = rng() % (expected.size() + 1);
    Bytes data(expected.begin(), expected.begin() + static_cast<long>(cut));
    data.insert(data.begin(),
                {static_cast<uint8_t>(cut), static_cast<uint8_t>(cut >> 8)});
    const uint16_t stored =
        GlobalAlloc(GHND, static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(),
              static_cast<uint8_t*>(GlobalLock(stored)));
    GlobalUnlock(stored);
    HostBlock copy(static_cast<uint32_t>(size) + 1);
    const int rc = decode_record(stored, layout, copy.record());
    GlobalFree(stored);
    const bool boundary =
        cut == 0 || std::find(ends.begin(), ends.end(), cut) != ends.end();
    EXPECT_EQ(rc, boundary ? 0 : kStoredRecordTruncated) << layout;
    std::size_t h = 0;
    for (std::size_t i = 0; i < fields.size() && ends[i] <= cut; ++i) {
      const Field& f = fields[i];
      if (f.type == '$') {
        EXPECT_EQ(text_of(copy.handle_at(h)), text_of(host.handle_at(h)));
      } else {
        EXPECT_EQ(copy.get(h, f.width), host.get(h, f.width));
      }
      h += f.width;
    }
    free_strings(copy, fields);
    for (HSTR s : strings_) HostStrFree(s);
    strings_.clear();
    ASSERT_EQ(OrdxLiveStrings(), live_at_setup().strings);
  }
}

}  // namespace
}  // namespace recmgr::layout
