// tests/strkit/packed/round_trip_test.cc - randomized round trips (fixed
// seeds): random layouts and records through SS_STOREALL and SS_FETCHALL,
// and every item through SS_STOREITEM, SS_FETCHITEM and SS_FETCHELEMENT,
// against a model encoder written from the format table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "strkit/packed/item_format.h"
#include "tests/strkit/packed/packed_test_support.h"

namespace strkit::packed::testing {
namespace {

// One element of a generated layout.
struct ModelElement {
  // One of % ! & # @ $, or 'F' for a fixed-width $*n field.
  char type;   // % ! & # @ $, or 'F' for $*n
  int width;   // n of $*n
  // Already resolved: an absent count and a count of 0 are both stored as 1.
  int repeat;  // resolved (>= 1)
  int array;   // resolved (>= 1)
};

// One item as the packed string holds it.
struct ModelItem {
  // Also used as the one-character type text passed to the exports; fixed fields are recorded as
  // '$'.
  char type;  // the type text's first character
  bool numeric;
  // For numbers, the raw bytes in record order; for strings, the text without its length prefix.
  std::string bytes;  // numeric: its bytes; string: its text
};

// Byte width of each numeric type; $ and F give 0 because callers size them separately.
int numeric_bytes(char type) {
  switch (type) {
    case '%':
      return 2;
    case '!':
    case '&':
      return 4;
    case '#':
    case '@':
      return 8;
    default:
      return 0;
  }
}

class RoundTrip : public PackedTest {
 protected:
  // Reseeded for every seed of the test, so layout, record, texts and store order all repeat
  // exactly for a given seed.
  std::mt19937 rng_;

  int pick(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng_);
  }

  std::string random_text(int max_length) {
    // Mixes letters with space, comma, %, NUL, control and high bytes, so texts carry embedded
    // NULs and trailing spaces.
    static const char kChars[] = "ab Z\0\x12\xff,%";
    std::string out;
    const int length = pick(0, max_length);
    for (int i = 0; i < length; ++i) out.push_back(kChars[pick(0, 9)]);
    return out;
  }

  // A count prefix such as "R3", "a0" or nothing (0 and none mean 1).
  std::string count(char letter, int* value) {
    // One time in four there is no prefix and *value is left untouched, so callers preset it to 0;
    // otherwise the value is 0 to 3.
    const int choice = pick(0, 3);
    if (choice == 0) return "";
    *value = pick(0, 3);
    // Adding 32 turns the ASCII capital into its lower-case form, which the scanner also accepts.
    const char c = pick(0, 1) ? letter : static_cast<char>(letter + 32);
    return std::string(1, c) + std::to_string(*value);
  }

  std::string random_layout(std::vector<ModelElement>* elements) {
    std::string layout;
    const int n = pick(1, 8);
    for (int e = 0; e < n; ++e) {
      // An optional X group with up to two digits; it comes before the counts, adds no element to
      // the model and is skipped by the scanner.
      if (pick(0, 5) == 0) layout += "X" + std::to_string(pick(0, 99));
      int repeat = 0;
      int array = 0;
      const std::string r = count('R', &repeat);
      const std::string a = count('A', &array);
      // The two prefixes go in a random order, since either order gives the same counts.
      layout += pick(0, 1) ? r + a : a + r;
      ModelElement element{"%!&#@$F"[pick(0, 6)], 0, repeat ? repeat : 1,
                           array ? array : 1};
      if (element.type == 'F') {
        // Widths start at 0, so zero-width fixed fields are generated too.
        element.width = pick(0, 12);
        layout += "$*" + std::to_string(element.width);
      } else {
        layout.push_back(element.type);
      }
      elements->push_back(element);
      // The separator follows a complete element and never a pending count, so it never makes the
      // layout stop.
      if (pick(0, 3) == 0) layout.push_back(pick(0, 1) ? ' ' : ',');
    }
    return layout;
  }

  // Fills a record for `elements` and lists the items it packs into.
  std::vector<uint8_t> fill_record(const std::vector<ModelElement>& elements,
                                   std::vector<ModelItem>* items);

  // The model's packed format: numbers as their raw bytes, strings as a two-byte little-endian
  // length and then the text ("abc" gives 3, 0, 'a', 'b', 'c').
  static std::string encode(const std::vector<ModelItem>& items) {
    std::string out;
    for (const ModelItem& item : items) {
      if (!item.numeric) {
        out.push_back(static_cast<char>(item.bytes.size() & 0xFF));
        out.push_back(static_cast<char>(item.bytes.size() >> 8));
      }
      out += item.bytes;
    }
    return out;
  }

  void check_items(HSTR packed, const std::string& layout,
                   const std::vector<ModelItem>& items);
  void check_store_items(const std::string& layout,
                         const std::vector<ModelItem>& items,
                         const std::string& expected);
  void scramble(const std::vector<ModelElement>& elements,
                const std::vector<uint8_t>& original, uint8_t* rec);
  void check_unpacked(const std::vector<ModelElement>& elements,
                      const std::vector<ModelItem>& items,
                      const std::vector<uint8_t>& original, const uint8_t* rec);
};

// Each piece of an element is laid out in turn. A numeric or fixed piece holds `array` values back
// to back, padded with spaces for fixed fields, while a $ piece holds one 4-byte handle to `array`
// strings H, H+2 and so on.
std::vector<uint8_t> RoundTrip::fill_record(
    const std::vector<ModelElement>& elements, std::vector<ModelItem>* items) {
  std::vector<uint8_t> rec;
  for (const ModelElement& e : elements) {
    for (int piece = 0; piece < e.repeat; ++piece) {
      if (e.type == '$') {
        HSTR h = 0;
        // Only a single $ field can get handle 0 (one time in four); its one item is then empty
        // text.
        if (e.array > 1 || pick(0, 3) != 0) h = str_array(e.array);
        for (int i = 0; i < e.array; ++i) {
          std::string t = h == 0 ? std::string() : random_text(6);
          if (h != 0) set(h + 2 * i, t);
          items->push_back({'$', false, t});
        }
        uint8_t field[4];
        // The handle goes in in host byte order, the same order handle_at reads it back with.
        std::memcpy(field, &h, 4);
        rec.insert(rec.end(), field, field + 4);
        continue;
      }
      for (int i = 0; i < e.array; ++i) {
        if (e.type == 'F') {
          std::string t = random_text(e.width);
          while (!t.empty() && t.back() == ' ') t.pop_back();
          // t is never longer than e.width because random_text was capped at it, so the pad count
          // is never negative.
          std::string padded = t + std::string(e.width - t.size(), ' ');
          rec.insert(rec.end(), padded.begin(), padded.end());
          items->push_back({'$', false, t});
        } else {
          std::string b;
          for (int k = 0; k < numeric_bytes(e.type); ++k) {
            b.push_back(static_cast<char>(pick(0, 255)));
          }
          rec.insert(rec.end(), b.begin(), b.end());
          items->push_back({e.type, true, b});
        }
      }
    }
  }
  return rec;
}

// Every item is fetched twice: with SS_FETCHITEM from the host variable, and with SS_FETCHELEMENT
// from a copy of its bytes given by address. Both must yield the model's bytes, with item numbers
// counted from 1.
void RoundTrip::check_items(HSTR packed, const std::string& layout,
                            const std::vector<ModelItem>& items) {
  const std::string packed_copy = text(packed);
  const HSTR layout_handle = str(layout);
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const int16_t item = static_cast<int16_t>(i + 1);
    const HSTR type = str(std::string(1, items[i].type));
    if (items[i].numeric) {
      // Eight bytes fit the widest number; only the item's own width is compared.
      char buffer[8] = {};
      char element_buffer[8] = {};
      EXPECT_EQ(SS_FETCHITEM(packed, layout_handle, &item, type, addr(buffer)),
                SS_OK);
      EXPECT_EQ(SS_FETCHELEMENT(packed_copy.data(), layout_handle, &item, type,
                                addr(element_buffer)),
                SS_OK);
      EXPECT_EQ(std::string(buffer, items[i].bytes.size()), items[i].bytes);
      EXPECT_EQ(std::string(element_buffer, items[i].bytes.size()),
                items[i].bytes);
    } else {
      // The destinations start as "old", so a fetch that fails to assign would show.
      const HSTR destination = str("old");
      const HSTR element_destination = str("old");
      EXPECT_EQ(SS_FETCHITEM(packed, layout_handle, &item, type, destination),
                SS_OK);
      EXPECT_EQ(SS_FETCHELEMENT(packed_copy.data(), layout_handle, &item, type,
                                element_destination),
                SS_OK);
      EXPECT_EQ(text(destination), items[i].bytes);
      EXPECT_EQ(text(element_destination), items[i].bytes);
    }
  }
}

// Builds the packed string item by item, in a random order, from empty.
void RoundTrip::check_store_items(const std::string& layout,
                                  const std::vector<ModelItem>& items,
                                  const std::string& expected) {
  // Shuffling proves that storing each item into a packed string that starts empty, in any order,
  // ends at the same bytes SS_STOREALL produced.
  std::vector<size_t> order(items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng_);
  const HSTR packed = str("");
  const HSTR layout_handle = str(layout);
  for (size_t i : order) {
    const int16_t item = static_cast<int16_t>(i + 1);
    const HSTR type = str(std::string(1, items[i].type));
    // A number is passed as the address of its model bytes, a string as a new host string holding
    // its text.
    const uintptr_t value = items[i].numeric ? addr(items[i].bytes.data())
                                             : uintptr_t{str(items[i].bytes)};
    ASSERT_EQ(SS_STOREITEM(packed, layout_handle, &item, type, value), SS_OK);
  }
  EXPECT_EQ(text(packed), expected);
}

// Bytes of one piece of an element in the record.
size_t piece_bytes(const ModelElement& e) {
  if (e.type == '$') return 4;
  return size_t(e.array) *
         (e.type == 'F' ? size_t(e.width) : size_t(numeric_bytes(e.type)));
}

// Overwrites the record's numbers and fixed fields with noise and the texts
// of the strings behind its $ fields with "zz".
void RoundTrip::scramble(const std::vector<ModelElement>& elements,
                         const std::vector<uint8_t>& original, uint8_t* rec) {
  // pos moves on in the loop's increment, after each piece; the $ handles are read from the
  // original, and their strings are set to "zz" so SS_FETCHALL has to restore them.
  size_t pos = 0;
  for (const ModelElement& e : elements) {
    for (int piece = 0; piece < e.repeat; ++piece, pos += piece_bytes(e)) {
      if (e.type != '$') {
        for (size_t i = 0; i < piece_bytes(e); ++i) {
          rec[pos + i] = static_cast<uint8_t>(pick(0, 255));
        }
        continue;
      }
      const HSTR h = handle_at(original.data() + pos);
      for (int i = 0; h != 0 && i < e.array; ++i) set(h + 2 * i, "zz");
    }
  }
}

// Numbers and fixed fields come back byte for byte. String handles stay,
// except that a single field that held 0 may get a new string and one whose
// text is empty is released and holds 0.
void RoundTrip::check_unpacked(const std::vector<ModelElement>& elements,
                               const std::vector<ModelItem>& items,
                               const std::vector<uint8_t>& original,
                               const uint8_t* rec) {
  // item indexes the model items and moves on by the array count of each piece.
  size_t pos = 0;
  size_t item = 0;
  for (const ModelElement& e : elements) {
    for (int piece = 0; piece < e.repeat; ++piece, pos += piece_bytes(e)) {
      if (e.type != '$') {
        EXPECT_EQ(std::string(rec + pos, rec + pos + piece_bytes(e)),
                  std::string(original.begin() + pos,
                              original.begin() + pos + piece_bytes(e)));
        item += size_t(e.array);
        continue;
      }
      const HSTR before = handle_at(original.data() + pos);
      // adopt puts any new handle on the owned list so it is freed at the end; inserting an
      // already owned handle into the set changes nothing.
      const HSTR after = adopt(handle_at(rec + pos));
      // A single field whose text is empty is expected to be released and to hold 0, whatever it
      // held before.
      if (e.array == 1 && items[item].bytes.empty()) {
        EXPECT_EQ(after, 0u) << "an empty single string is released";
      } else if (before != 0) {
        EXPECT_EQ(after, before);
      }
      for (int i = 0; i < e.array; ++i, ++item) {
        EXPECT_EQ(text(after == 0 ? 0 : after + 2 * i), items[item].bytes);
      }
    }
  }
}

TEST_F(RoundTrip, RecordsAndItemsAgreeWithTheModel) {
  // A thousand fixed seeds, each fully reproducible from its trace.
  for (uint32_t seed = 1; seed <= 1000; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    rng_.seed(seed);
    std::vector<ModelElement> elements;
    const std::string layout = random_layout(&elements);
    SCOPED_TRACE(layout);
    std::vector<ModelItem> items;
    const std::vector<uint8_t> original = fill_record(elements, &items);
    const std::string expected = encode(items);
    // The record lies at the very end of its block (a record of no bytes
    // at its start: one past the end lies in no block).
    uint8_t* block = record(static_cast<uint32_t>(original.size()) + 1);
    // The block is one byte longer than the record, and the record starts at its second byte, so
    // the record ends exactly at the block's end. An empty record uses the block's start instead,
    // because one past the end lies in no block.
    uint8_t* rec = original.empty() ? block : block + 1;
    std::copy(original.begin(), original.end(), rec);
    // The packed variable starts as "previous", so SS_STOREALL must replace its whole content.
    const HSTR packed = str("previous");
    ASSERT_EQ(SS_STOREALL(rec, str(layout), packed), SS_OK);
    ASSERT_EQ(text(packed), expected);
    // The model encoding itself must pass the packed-item check for the layout.
    EXPECT_EQ(check_packed_items(
                  layout, std::span<const uint8_t>(
                              reinterpret_cast<const uint8_t*>(expected.data()),
                              expected.size())),
              kPackedOk);
    check_items(packed, layout, items);
    check_store_items(layout, items, expected);
    // The record is overwritten with noise first, so every byte that matches afterwards must have
    // come from SS_FETCHALL.
    scramble(elements, original, rec);
    ASSERT_EQ(SS_FETCHALL(packed, str(layout), rec), SS_OK);
    check_unpacked(elements, items, original, rec);
  }
}

}  // namespace
}  // namespace strkit::packed::testing
