// tests/recmgr/exports/random_input.cc - the differential test's
// random operations and arguments.
#include "tests/recmgr/exports/random_input.h"

#include <algorithm>

#include "tests/recmgr/support/page_sizes.h"

namespace recmgr::differential {
namespace {

// Key bytes: letters of both cases, digits, punctuation, the blank and
// bytes above 7Fh (FFh never leads a key).
const std::string kKeyBytes = "abcdeXYZq019-_.,' \x80\xA0\xC4\xE4\xE9\xFE\xFF";
// Built with an explicit length so the string holds exactly these four bytes, including any that
// would end a C string.
const std::string kLayoutNoteName("\x04\x0F\x0E\x17", 4);

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// Fills the pools in a fixed order (keys, names, codes, note names) from the one seeded generator.
// The same seed therefore gives the same pools and the same later run of draws. Reordering these
// loops changes every run that follows.
RandomInput::RandomInput(uint32_t seed, int key_length, int name_max,
                         uint16_t page_size)
    : rng_(seed),
      key_length_(key_length),
      name_max_(name_max),
      page_size_(page_size) {
  for (int i = 0; i < 1500; ++i) {
    // Key lengths: 70% short (1 to min(10, key_length)), 15% anywhere up to key_length, 10%
    // exactly key_length, and 5% one byte past it. With key_length 20, r = 80 draws between(1, 20)
    // and r = 97 gives 21.
    const int r = between(0, 99);
    const int length = r < 70   ? between(1, std::min(10, key_length))
                       : r < 85 ? between(1, key_length)
                       : r < 95 ? key_length
                                : key_length + 1;
    keys_.push_back(base_text(length));
  }
  for (int i = 0; i < 25; ++i) {
    // Names are exactly name_max bytes 15% of the time, so the limit itself is tried often.
    names_.push_back(base_text(chance(15) ? name_max : between(1, name_max)));
  }
  for (int i = 0; i < 15; ++i) {
    // Codes are 1 to 12 bytes; code_value pads them to the full 12.
    codes_.push_back(base_text(between(1, kFixedWidth)));
  }
  for (int i = 0; i < 12; ++i) {
    // Note names are 255 bytes 15% of the time, otherwise 1 to 12.
    note_names_.push_back(base_text(chance(15) ? 255 : between(1, 12)));
  }
}

// Because the draw is 0..99, chance(0) is never true and chance(100) always is.
bool RandomInput::chance(int percent) { return between(0, 99) < percent; }

// Both ends are inclusive. Each call draws from the shared rng_, so any added call shifts every
// later value for the same seed.
int RandomInput::between(int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(rng_);
}

std::string RandomInput::base_text(int length) {
  std::string text;
  // Rejection sampling keeps the text already normalised. A blank is never first, never last and
  // never after another blank, and FFh never leads. For length 3, only position 1 can be a blank.
  // For length 1, no blank can ever be drawn. The loop always ends because the letters are never
  // rejected.
  while (static_cast<int>(text.size()) < length) {
    const char c = kKeyBytes[static_cast<std::size_t>(
        between(0, static_cast<int>(kKeyBytes.size()) - 1))];
    const bool edge =
        text.empty() || static_cast<int>(text.size()) == length - 1;
    if (c == ' ' && (edge || text.back() == ' ')) continue;
    if (c == '\xFF' && text.empty()) continue;
    text += c;
  }
  return text;
}

std::string RandomInput::variant(const std::string& text) {
  std::string out = text;
  if (chance(60)) {
    // is_letter only takes ASCII letters, so flipping bit 20h changes case and never touches bytes
    // above 7Fh.
    for (char& c : out) {
      if (is_letter(c) && coin()) c = static_cast<char>(c ^ 0x20);
    }
  }
  if (chance(20)) {
    // For a base text this is an inner blank, because base_text never puts one at either end.
    // Widening it leaves the same key once normalised.
    const auto blank = out.find(' ');
    if (blank != std::string::npos) out.insert(blank, between(1, 3), ' ');
  }
  if (chance(30)) out.insert(0, between(1, 3), ' ');
  if (chance(30)) out.append(between(1, 3), ' ');
  return out;
}

Operation RandomInput::operation() {
  const int r = between(0, 99);
  // Without shrinking: put 0-31, delete 32-38, get 39-82, position 83-87, write note 88-93, read
  // note 94-98, info 99. Shrinking lowers puts to 8%, so deletes take 31%.
  const int puts = shrinking_ ? 8 : 32;
  if (r < puts) return Operation::kPut;
  if (r < 39) return Operation::kDelete;
  if (r < 83) return Operation::kGet;
  if (r < 88) return Operation::kPosition;
  if (r < 94) return Operation::kWriteNote;
  if (r < 99) return Operation::kReadNote;
  return Operation::kInfo;
}

std::string RandomInput::primary_key(RecordModel& model) {
  const int r = between(0, 99);
  if (r < 35) {
    // The raw 32-bit draw is the index; stored_key reduces it modulo the count. An empty model
    // gives "", which falls through to the pool below.
    const std::string stored = model.stored_key(rng_());
    if (!stored.empty()) return variant(stored);
  }
  if (r < 88) return variant(pick(keys_));
  // The last 12% is split evenly over six edge shapes.
  switch (between(0, 5)) {
    case 0:
      return std::string(between(1, 5), ' ');
    case 1:
      return variant(pick(keys_)) + std::string(256, ' ');
    case 2:
      return "ab\x01"
             "cd";
    case 3:
      return std::string("ab\0cd", 5);
    case 4:
      return "";
    default:
      return base_text(key_length_ + 1);
  }
}

std::string RandomInput::name_value() {
  const int r = between(0, 99);
  if (r < 10) return "";
  if (r < 13) return std::string(between(1, 4), ' ');
  // For a pool name of name_max bytes, the added blank makes it name_max + 1 bytes.
  if (r < 16) return pick(names_).substr(0, name_max_) + " ";  // one too many
  if (r < 17) return "x\x01y";
  if (r < 18) return std::string("x\0y", 3);
  const std::string base = pick(names_);
  const std::string v = variant(base);
  // Only 20% of variants that came out too long are kept; the rest fall back to the base name.
  if (static_cast<int>(v.size()) > name_max_ && chance(80)) return base;
  return v;
}

std::string RandomInput::code_value() {
  // An empty draw pads to twelve blanks. A variant longer than 12 is replaced by a pool code,
  // which is never over 12. "ab" becomes "ab" plus 10 blanks.
  std::string v = chance(8) ? "" : variant(pick(codes_));
  if (static_cast<int>(v.size()) > kFixedWidth) v = pick(codes_);
  v.resize(kFixedWidth, ' ');
  return v;
}

ModelRecord RandomInput::record() {
  ModelRecord r;
  r.name = name_value();
  // The full 32-bit draw is cast to int32_t, so negative numbers occur too.
  r.number = static_cast<int32_t>(rng_());
  r.code = code_value();
  // Lengths written for 2,048-byte pages, as many pages long at any page
  // size, up to what a record holds.
  const auto at = [&](int bytes) {
    return static_cast<int>(std::min(
        recmgr::testing::bytes_at(static_cast<std::size_t>(bytes), page_size_),
        recmgr::testing::kLongestNotes));
  };
  const int s = between(0, 99);
  // Buckets: 40% short, 30% medium, 20% long, 10% longest. Each bucket is scaled by at() to the
  // page size and capped at kLongestNotes.
  const int length = s < 40   ? between(0, at(50))
                     : s < 70 ? between(at(51), at(800))
                     : s < 90 ? between(at(801), at(2500))
                              : between(at(2501), at(7000));
  // Note bytes are raw draws, so 00h and any other byte value can appear.
  for (int i = 0; i < length; ++i) r.notes += static_cast<char>(rng_());
  return r;
}

int16_t RandomInput::put_mode() {
  const int r = between(0, 99);
  // 55% 0, 15% 1, 15% 2, 10% from the first set and 5% from the second.
  if (r < 55) return 0;
  if (r < 70) return 1;
  if (r < 85) return 2;
  if (r < 95) return pick(std::vector<int16_t>{4, 8, 9, 10, 12});
  return pick(std::vector<int16_t>{3, 5, 6, 7});
}

int16_t RandomInput::key_number() {
  const int r = between(0, 99);
  // 45% key 0, 25% key 1, 25% key 3, 5% from the odd set.
  if (r < 45) return 0;
  if (r < 70) return 1;
  if (r < 95) return 3;
  return pick(std::vector<int16_t>{2, 4, 5, 256, -1});
}

std::string RandomInput::key_for(int16_t key_number, RecordModel& model) {
  // A 1% chance of a 256-byte key, whatever the key number.
  if (chance(1)) return std::string(256, 'k');
  if (key_number == 1) {
    const std::string v = name_value();
    // Values with 00h or 01h bytes are swapped for a pool entry, so secondary lookups get only
    // ordinary bytes.
    return v.find('\0') == std::string::npos &&
                   v.find('\x01') == std::string::npos
               ? v
               : pick(names_);
  }
  if (key_number == 3) return variant(pick(codes_));
  const std::string k = primary_key(model);
  return k.find('\0') == std::string::npos &&
                 k.find('\x01') == std::string::npos
             ? k
             : pick(keys_);
}

int16_t RandomInput::get_flags() {
  static const std::vector<int> kConditions = {32,  64,   128, 256,
                                               512, 1024, 2048};
  const int r = between(0, 99);
  // Modes: 30% 0 or 1, 30% 2, 25% 4, 15% 8. With r = 40, condition 16 and result 8192, the word is
  // 2|16|8192 = 8210 (0x2012).
  int mode = r < 30 ? (coin() ? 1 : 0) : r < 60 ? 2 : r < 85 ? 4 : 8;
  int condition = coin() ? 16 : 0;
  if (mode > 1 && chance(30)) condition = pick(kConditions);
  int result = chance(50) ? (coin() ? 4096 : 0) : 8192;
  // Only values 0 to 3 of the 100 change anything, giving 4% odd words.
  switch (between(0, 99)) {  // refused words now and then
    case 0:
      mode = pick(std::vector<int>{3, 5, 6, 7, 9, 12, 15});
      break;
    case 1:
      condition = 32 | 64;
      break;
    case 2:
      result = 0x3000;
      break;
    case 3:
      mode = 1;
      condition = pick(kConditions);
      break;
    default:
      break;
  }
  int flags = mode | condition | result;
  // Bit 14 or 15 is set on 5% of words; the cast to int16_t can make the word negative.
  if (chance(5)) flags |= coin() ? 0x4000 : 0x8000;  // ignored bits
  return static_cast<int16_t>(flags);
}

GetRequest RandomInput::get_request(RecordModel& model) {
  GetRequest q;
  q.key_number = key_number();
  q.flags = get_flags();
  // The mode is taken from the low four bits of the final word.
  const int mode = q.flags & 0xF;
  // A key is always given for modes 0 and 1, and half the time otherwise; if not, q.key stays
  // empty.
  if (mode <= 1 || coin()) {
    q.key = key_for(q.key_number, model);
    if (mode > 1 && coin()) {
      // Keeps only 1 to 3 leading bytes of the normalised key.
      q.key = normalise_blanks(q.key).substr(0, between(1, 3));
    }
  }
  // A record is always passed unless the result bits are exactly 0x2000; then it is passed half
  // the time.
  q.pass_record = (q.flags & 0x3000) != 0x2000 || coin();
  return q;
}

std::string RandomInput::note_name() {
  // Each of the six special names comes up 1% of the time.
  switch (between(0, 99)) {
    case 0:
      return kLayoutNoteName;
    case 1:
      return "  " + kLayoutNoteName + " ";
    case 2:
      return std::string("n\0m", 3);
    case 3:
      return std::string(256, 'n');
    case 4:
      return std::string(between(1, 3), ' ');
    case 5:
      return "";
    default:
      return variant(pick(note_names_));
  }
}

std::string RandomInput::note_value() {
  const int r = between(0, 99);
  if (r < 15) return "";
  // 15% empty, 60% 1-40 bytes, 22% 41-255, 3% exactly 256.
  const int length = r < 75 ? between(1, 40) : r < 97 ? between(41, 255) : 256;
  std::string value;
  for (int i = 0; i < length; ++i) value += static_cast<char>(rng_());
  return value;
}

}  // namespace recmgr::differential
