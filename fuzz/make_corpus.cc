// fuzz/make_corpus.cc - writes the seed corpora of the fuzz targets:
//   fuzz_make_corpus DIR   (DIR/<target>/<seed> for every target)
// The dataset seeds are datasets made through the exports (one copied
// while open, so that it carries a log), at the create's page size and at
// others; the others are small inputs in each target's format, some with a
// page size chosen. The committed fuzz/corpus/ was made this way.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

void write(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

Bytes read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

void u16(Bytes& out, std::size_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

HSTR str(const std::string& s) {
  return HostStrNew(s.data(), static_cast<uint16_t>(s.size()));
}

// The dataset_files input of the dataset at `base`: its files, with the log
// when `with_log`.
Bytes dataset_input(const std::string& base, bool with_log) {
  const Bytes parts[4] = {read(base + ".OXD"), read(base + ".OXF"),
                          read(base + ".OXM"),
                          with_log ? read(base + ".OXJ") : Bytes()};
  Bytes out(1, with_log ? '\1' : '\0');
  for (const Bytes& p : parts) {
    if (p.size() > 0xFFFF) {
      std::fprintf(stderr, "%s: a file over 65,535 bytes\n", base.c_str());
      std::exit(1);
    }
    u16(out, p.size());
  }
  for (const Bytes& p : parts) out += p;
  return out;
}

// Makes a dataset of `records` records under layout "X12$,%,$*6" with a
// note, with pages of `page_size` bytes (0: ODXCREATE's), and returns its
// input; with `with_log` copied while still open.
Bytes make_dataset(const fs::path& scratch, const std::string& name,
                   int records, bool with_log, int32_t page_size = 0) {
  const std::string base = (scratch / name).string();
  const HSTR path = str(base);
  const HSTR layout = str("X12$,%,$*6");
  int16_t key_length = 12;
  const int created = page_size == 0
                          ? ODXCREATE(path, &key_length, layout)
                          : ODXCREATEEX(path, &key_length, layout, &page_size);
  if (created != 0) std::exit(1);
  int16_t ds = 0;
  if (ODXOPEN(path, &ds) != 0) std::exit(1);
  const uint16_t block = GlobalAlloc(GHND, 12);
  auto* rec = static_cast<uint8_t*>(GlobalLock(block));
  for (int i = 0; i < records; ++i) {
    const std::string key = "key" + std::to_string(i * 7 % 1000);
    const HSTR k = str(key);
    const HSTR city = str(i % 3 == 0 ? "" : "city" + std::to_string(i % 5));
    std::memcpy(rec, &city, 4);
    const auto number = static_cast<int16_t>(i);
    std::memcpy(rec + 4, &number, 2);
    std::memcpy(rec + 6, "abc   ", 6);
    const int16_t mode = ORD_PUT_ANY;
    if (ODXPUT(&ds, k, rec, &mode) != 0) std::exit(1);
    HostStrFree(k);
    HostStrFree(city);
  }
  const HSTR note = str("owner");
  const HSTR value = str("the corpus");
  (void)ODXWRITENOTE(&ds, note, value);
  Bytes out;
  if (with_log) out = dataset_input(base, true);
  if (ODXCLOSE(&ds) != 0) std::exit(1);
  if (!with_log) out = dataset_input(base, false);
  (void)ODXKILL(path);
  for (HSTR h : {path, layout, note, value}) HostStrFree(h);
  GlobalUnlock(block);
  GlobalFree(block);
  return out;
}

// The bytes of the operations target's key number `i` (below 81): 16
// letters over its alphabet "aAbB c", the last four 'a', 'b' or 'c' by the
// digits of `i` in base 3, so that no two fold to the same key.
Bytes spread_key(int i) {
  static constexpr char kLetters[] = {0, 2, 5};  // 'a', 'b', 'c'
  Bytes key(12, '\0');
  for (int k = 0; k < 4; ++k, i /= 3) key += kLetters[i % 3];
  return key;
}

// A literal's bytes, NULs included.
template <std::size_t N>
Bytes lit(const char (&s)[N]) {
  return Bytes(s, N - 1);
}

Bytes text(const std::string& s) {
  return Bytes(1, static_cast<char>(s.size())) + s;
}
Bytes long_text(const std::string& s) {
  Bytes out;
  u16(out, s.size());
  return out + s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_corpus DIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path scratch = fs::temp_directory_path() / "ordx-make-corpus";
  fs::remove_all(scratch);
  fs::create_directories(scratch);

  const fs::path files = out / "dataset_files";
  write(files, "empty", make_dataset(scratch, "a", 0, false));
  write(files, "few", make_dataset(scratch, "b", 5, false));
  write(files, "pages", make_dataset(scratch, "c", 400, false));
  write(files, "with_log", make_dataset(scratch, "d", 20, true));
  // Other page sizes, as far as each file stays within 65,535 bytes.
  write(files, "pages_1024", make_dataset(scratch, "e", 400, false, 1024));
  write(files, "with_log_1024", make_dataset(scratch, "f", 60, true, 1024));
  write(files, "pages_8192", make_dataset(scratch, "g", 400, false, 8192));
  write(files, "few_32768", make_dataset(scratch, "h", 5, false, 32768));

  // operations: the key length byte (its high four bits choose the page
  // size, fuzz/page_size_choice.h), then operation bytes and arguments.
  const fs::path ops = out / "operations";
  write(ops, "puts_and_walks",
        lit("\x07") + lit("\x00\x03\x01\x02\x03\x02\x01\x00\x10\x00\x02\x01") +
            lit("\x04") + lit("\x05") +
            lit("\x00\x02\x04\x05\x01\x00\x01\x01\x00") +
            lit("\x03\x02\x04\x05") + lit("\x04"));
  write(ops, "notes_and_reopen",
        lit("\x05") + lit("\x06\x02\x00\x01\x03\x00\x01\x00") +
            lit("\x07\x02\x01\x00") + lit("\x07\x00") + lit("\x08") +
            lit("\x09") + lit("\x07\x02\x00\x01") +
            lit("\x06\x02\x00\x01\x00"));
  write(ops, "deletes",
        lit("\x03") + lit("\x00\x02\x00\x01\x00\x00\x00\x00") +
            lit("\x01\x02\x01\x01\x00\x00\x00\x00") + lit("\x02\x02\x00\x01") +
            lit("\x04") + lit("\x09") + lit("\x05"));
  // Puts of distinct keys of 16 bytes on 1,024-byte pages (choice 1): the
  // pages split; then walks, a reopen and deletes of every other key.
  {
    Bytes many = lit("\x1F");
    for (int i = 0; i < 48; ++i) {
      const Bytes key = spread_key(i);
      many += lit("\x00") + text(key) + text(Bytes(12, static_cast<char>(i))) +
              lit("\x01\x02") + text("pq r  ") + lit("\x00");
    }
    many += lit("\x04\x05\x09");
    for (int i = 0; i < 48; i += 2) {
      const Bytes key = spread_key(i);
      many += lit("\x02") + text(key);
    }
    write(ops, "many_puts_1024", many + lit("\x04\x09"));
  }
  write(ops, "puts_and_walks_32768",
        lit("\x47") + lit("\x00\x03\x01\x02\x03\x02\x01\x00\x10\x00\x02\x01") +
            lit("\x04") + lit("\x05") +
            lit("\x00\x02\x04\x05\x01\x00\x01\x01\x00") +
            lit("\x03\x02\x04\x05") + lit("\x04"));
  write(ops, "notes_and_reopen_8192",
        lit("\x35") + lit("\x06\x02\x00\x01\x03\x00\x01\x00") +
            lit("\x07\x02\x01\x00") + lit("\x07\x00") + lit("\x08") +
            lit("\x09") + lit("\x07\x02\x00\x01") +
            lit("\x06\x02\x00\x01\x00"));

  // layout_records: flags (bit 1 raw layout, bits 2 up the page size),
  // key length, layout, fields.
  const fs::path lay = out / "layout_records";
  write(lay, "people",
        lit("\x03\x08") + text("X20$,%,X10$") + lit("\x05") + lit("anne") +
            lit("\x01\x02") + lit("\x06") + lit("oslo"));
  write(lay, "people_1024",
        lit("\x07\x08") + text("X20$,%,X10$") + lit("\x05") + lit("anne") +
            lit("\x01\x02") + lit("\x06") + lit("oslo"));
  write(lay, "people_32768",
        lit("\x13\x08") + text("X20$,%,X10$") + lit("\x05") + lit("anne") +
            lit("\x01\x02") + lit("\x06") + lit("oslo"));
  write(lay, "numbers",
        lit("\x03\x04") + text("%,&,!,#,@") + Bytes(26, '\x11'));
  write(lay, "fixed", lit("\x03\x10") + text("X$*8 $*3") + lit("abc     xyz"));
  write(lay, "decode_only",
        lit("\x02\x01") + text("$,%") + lit("\x02") + lit("\x00\x00") +
            lit("\x02\x00hi\x05\x00"));

  // packed_strings: flags (bit 0 raw layout), layout, packed bytes, values.
  const fs::path packed = out / "packed_strings";
  write(packed, "mixed",
        lit("\x01") + text("%R2A3!$*10") +
            long_text(Bytes(2 + 24, '\x01') + lit("\x02\x00hi")) +
            Bytes(32, '\x05') + text("abc"));
  write(packed, "strings",
        lit("\x01") + text("$,A3$,R2$") + long_text(lit("\x01\x00x")) +
            text("one") + text("two") + text("") + text("three") +
            text("four") + text("five"));
  write(packed, "numbers",
        lit("\x01") + text("%&#@!") + long_text(Bytes(26, '\x7f')) +
            Bytes(26, '\x33'));

  // fields_text: flags (bit 0 maps the texts), number, text, delimiter,
  // value, two sets.
  const fs::path fields = out / "fields_text";
  write(fields, "commas",
        lit("\x00\x02\x00") + long_text("a,b,,c") + text(",") + text("x") +
            text("abc") + text("xyz"));
  write(fields, "long_delimiter",
        lit("\x00\xfe\xff") + long_text("one::two::three") + text("::") +
            text("four") + text(" o") + text("O."));
  write(fields, "blanks",
        lit("\x00\x05\x00") + long_text("  the  quick, brown fox ") +
            text(" ") + text("") + text("*") + text(""));
  fs::remove_all(scratch);
  return 0;
}
