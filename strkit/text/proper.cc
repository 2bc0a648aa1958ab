// strkit/text/proper.cc - US_PROPER: each word capitalised, the rest of it
// in lower case. A word starts at the text's start and after a separator.
#include <string>

#include "host/export_guard.h"
#include "include/lexorn.h"
#include "strkit/common/byte_rules.h"
#include "strkit/common/host_text.h"

namespace strkit::text {

using common::fold_ascii;
using common::is_lower_ascii;
using common::is_upper_ascii;
using common::is_word_separator;
using common::make_result_copy;
using common::read_argument;
using common::upper_ascii;
namespace {

// Capitalises `text` in place in one pass. A letter at a word start is put
// in upper case and any other letter in lower case; a separator starts a
// new word; every other byte (digits, `'`, `-`, bytes from 0x80 up) is kept
// and ends the word start.
void capitalise_words(std::string& text) {
  bool word_start = true;
  for (char& c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (is_word_separator(b)) {
      word_start = true;
      continue;
    }
    if (is_lower_ascii(b) || is_upper_ascii(b)) {
      c = static_cast<char>(word_start ? upper_ascii(b) : fold_ascii(b));
    }
    word_start = false;
  }
}

}  // namespace
}  // namespace strkit::text

extern "C" LEXORN_API HSTR US_PROPER(HSTR text) {
  using namespace strkit::text;
  return host::run_guarded<HSTR>(0, [&]() -> HSTR {
    std::string bytes;
    if (read_argument(text, bytes) != 0) return 0;
    capitalise_words(bytes);
    return make_result_copy(bytes);
  });
}
