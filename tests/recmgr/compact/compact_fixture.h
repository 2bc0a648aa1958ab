// tests/recmgr/compact/compact_fixture.h - what the compaction tests share:
// datasets of people with two secondary keys and a long field, filled in
// random key order, their whole content read back (records, both indexes,
// notes, layout and key length), ODXCOMPACT called with host strings made
// for the call, and the sizes of a dataset's files.
#ifndef ORDX_TESTS_RECMGR_COMPACT_COMPACT_FIXTURE_H
#define ORDX_TESTS_RECMGR_COMPACT_COMPACT_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::compact::testing {

using recmgr::testing::Bytes;
using recmgr::testing::HostText;
using recmgr::testing::text_of;
using records::testing::GetResult;
using records::testing::RecordVar;

// Name (secondary key 1), age, city (secondary key 3) and a long field
// that no key holds: records of one fragment or of many.
inline constexpr const char* kLayout = "X20$,%,X10$,$";
inline constexpr int16_t kKeyLength = 24;
inline constexpr uint32_t kNameAt = 0;
inline constexpr uint32_t kAgeAt = 4;
inline constexpr uint32_t kCityAt = 6;
inline constexpr uint32_t kTextAt = 10;
inline constexpr uint32_t kRowSize = 14;

struct Row {
  std::string name;
  int16_t age = 0;
  std::string city;
  std::string text;

  bool operator==(const Row&) const = default;
};

// Everything a host sees of a dataset.
struct Content {
  std::map<std::string, Row> records;
  std::vector<std::string> byName;  // the walk of key 1: value/primary
  std::vector<std::string> byCity;  // the walk of key 3
  std::map<std::string, std::string> notes;
  std::string layout;
  int16_t keyLength = 0;
  uint16_t pageSize = 0;
  int32_t recordCount = 0;

  bool operator==(const Content&) const = default;
};

class RowVar : public RecordVar {
 public:
  RowVar() : RecordVar(kRowSize, {kNameAt, kCityAt, kTextAt}) {}
  void set(const Row& row) {
    set_string(kNameAt, row.name);
    set_i16(kAgeAt, row.age);
    set_string(kCityAt, row.city);
    set_string(kTextAt, row.text);
  }
  Row row() {
    return {string_at(kNameAt), i16_at(kAgeAt), string_at(kCityAt),
            string_at(kTextAt)};
  }
};

class CompactTest : public records::testing::RecordsTest {
 public:
  int create_paged(int32_t page_size, const std::string& name = "ds") const {
    const HostText p(base(name));
    const HostText l(kLayout);
    const int16_t key_length = kKeyLength;
    return ODXCREATEEX(p.get(), &key_length, l.get(), &page_size);
  }

  int compact(int32_t page_size, const std::string& name = "ds") const {
    const HostText p(base(name));
    return ODXCOMPACT(p.get(), &page_size);
  }

  // The bytes of the data, first-key and map files.
  int64_t dataset_bytes(const std::string& name = "ds") const {
    int64_t total = 0;
    for (const char letter : {'D', 'F', 'M'}) {
      total += std::max<int64_t>(0, file_size(file(letter, name)));
    }
    return total;
  }

  // The files a compaction makes beside the dataset.
  std::string new_file(char letter, const std::string& name = "ds") const {
    return base(name) + ".NX" + letter;
  }
  std::string swap_record(const std::string& name = "ds") const {
    return file('C', name);
  }
  // The compaction's own files present, as "D", "F", "M" (new files) and
  // "C" (swap record).
  std::string swap_files(const std::string& name = "ds") const {
    std::string present;
    for (const char letter : {'D', 'F', 'M'}) {
      if (std::filesystem::is_symlink(new_file(letter, name)) ||
          exists(new_file(letter, name))) {
        present += letter;
      }
    }
    if (exists(swap_record(name))) present += 'C';
    return present;
  }

  uint16_t page_size_on_disk(const std::string& name = "ds") const {
    return format::load_u16(read_file(file('M', name)),
                            format::kPageSizeOffset);
  }

  // A row for record number `n`: names and cities repeat, so the
  // secondary indexes hold duplicate values; some cities are empty (no
  // index key); every 40th text takes many fragments at small pages.
  static Row row_for(int n, std::mt19937& rng) {
    static const char* const kCities[] = {"Oslo", "Rome", "Lima", "",
                                          "Kyiv", "Bern", "Riga", "Baku"};
    Row row;
    row.name = "name" + std::to_string(n % 37);
    row.age = static_cast<int16_t>(n % 90);
    row.city = kCities[n % 8];
    const std::size_t length =
        n % 40 == 0 ? 3000 + rng() % 6000 : 20 + rng() % 180;
    row.text.assign(length, static_cast<char>('a' + n % 26));
    return row;
  }

  static std::string key_for(int n) {
    std::string digits = std::to_string(n);
    return "k" + std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') +
           digits;
  }

  // Puts records 0 to count - 1 in random key order into `ds`.
  static void put_shuffled(int16_t ds, int count, std::mt19937& rng) {
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), rng);
    RowVar v;
    for (const int n : order) {
      v.set(row_for(n, rng));
      ASSERT_EQ(put(ds, key_for(n), v), ORD_OK) << n;
    }
  }

  // Everything the open dataset `ds` holds.
  Content content_of(int16_t ds) const {
    Content c;
    EXPECT_EQ(bof(ds, 0), ORD_OK);
    RowVar v;
    for (;;) {
      const GetResult r = get(ds, 0, ORD_GET_NEXT | ORD_WITH_RECORD, "", &v);
      if (r.code != ORD_OK) {
        EXPECT_EQ(r.code, ORD_NOT_FOUND);
        break;
      }
      c.records[r.found] = v.row();
    }
    c.byName = index_of(ds, 1);
    c.byCity = index_of(ds, 3);
    c.notes = notes_of(ds);
    RecordVar info(ORD_INFO_SIZE, {ORD_INFO_LAYOUT});
    EXPECT_EQ(ODXINFO(&ds, info.address()), ORD_OK);
    c.layout = info.string_at(ORD_INFO_LAYOUT);
    c.keyLength = info.i16_at(ORD_INFO_KEY_LENGTH);
    c.pageSize = format::load_u16(info.bytes(), ORD_INFO_PAGE_SIZE);
    c.recordCount =
        static_cast<int32_t>(format::load_u32(info.bytes(), ORD_INFO_RECORDS));
    return c;
  }

  // Opens dataset `name`, reads it and closes it again.
  Content content(const std::string& name = "ds") {
    int16_t ds = 0;
    EXPECT_EQ(open(ds, name), ORD_OK);
    if (ds == 0) return {};
    Content c = content_of(ds);
    EXPECT_EQ(close(ds), ORD_OK);
    return c;
  }

  static std::map<std::string, std::string> notes_of(int16_t ds) {
    std::map<std::string, std::string> notes;
    const HostText all("");
    const HostText names("?");
    if (ODXREADNOTE(&ds, all.get(), names.get()) != ORD_OK) return notes;
    const std::string list = text_of(names.get());
    std::size_t start = 0;
    while (start <= list.size()) {
      const std::size_t comma = std::min(list.find(',', start), list.size());
      const std::string name = list.substr(start, comma - start);
      start = comma + 1;
      const HostText n(name);
      const HostText value("?");
      EXPECT_EQ(ODXREADNOTE(&ds, n.get(), value.get()), ORD_OK) << name;
      notes[name] = text_of(value.get());
    }
    return notes;
  }

  static int write_note(int16_t ds, const std::string& name,
                        const std::string& value) {
    const HostText n(name);
    const HostText v(value);
    return ODXWRITENOTE(&ds, n.get(), v.get());
  }

  // A dataset of `count` records put in random order at `page_size`, some
  // deleted and replaced again, with two notes; closed.
  void make_filled(int32_t page_size, int count, uint32_t seed,
                   const std::string& name = "ds") {
    ASSERT_EQ(create_paged(page_size, name), ORD_OK);
    int16_t ds = 0;
    ASSERT_EQ(open(ds, name), ORD_OK);
    std::mt19937 rng(seed);
    ASSERT_NO_FATAL_FAILURE(put_shuffled(ds, count, rng));
    for (int n = 0; n < count; n += 7) ASSERT_EQ(del(ds, key_for(n)), ORD_OK);
    RowVar v;
    for (int n = 3; n < count; n += 11) {
      Row row = row_for(n + 1, rng);
      row.name = "changed" + std::to_string(n % 5);
      v.set(row);
      ASSERT_EQ(put(ds, key_for(n), v), ORD_OK);
    }
    ASSERT_EQ(write_note(ds, "author", "A. N. Other"), ORD_OK);
    ASSERT_EQ(write_note(ds, "purpose", std::string(200, 'p')), ORD_OK);
    ASSERT_EQ(close(ds), ORD_OK);
  }
};

}  // namespace recmgr::compact::testing

#endif  // ORDX_TESTS_RECMGR_COMPACT_COMPACT_FIXTURE_H
