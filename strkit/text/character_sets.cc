// strkit/text/character_sets.cc - US_STRIPOUT, US_LEAVEONLY, US_TRANSLATE:
// the text filtered or mapped byte by byte through a plain list of bytes.
#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "host/export_guard.h"
#include "include/lexorn.h"
#include "strkit/common/host_text.h"

namespace strkit::text {

using common::make_result;
using common::make_result_copy;
using common::read_argument;
using common::ResultWriter;
namespace {

// Which bytes a character set holds. The set is a plain list: no ranges,
// no escapes, case matters, a repeated byte changes nothing.
std::array<bool, 256> set_members(std::string_view set) {
  std::array<bool, 256> member{};
  for (const char c : set) member[static_cast<unsigned char>(c)] = true;
  return member;
}

// Keeps, in place and in order, the bytes of `text` whose membership in
// `set` equals `keep_members`; returns how many were kept.
std::size_t filter(std::string& text, std::string_view set, bool keep_members) {
  const std::array<bool, 256> member = set_members(set);
  std::size_t kept = 0;
  for (const char c : text) {
    if (member[static_cast<unsigned char>(c)] == keep_members) {
      text[kept++] = c;
    }
  }
  return kept;
}

HSTR filter_export(HSTR text, HSTR character_set, bool keep_members) {
  return host::run_guarded<HSTR>(0, [&]() -> HSTR {
    std::string bytes;
    std::string set;
    if (read_argument(text, bytes) != 0) return 0;
    if (read_argument(character_set, set) != 0) return 0;
    const std::size_t kept = filter(bytes, set, keep_members);
    return make_result_copy(std::string_view(bytes).substr(0, kept));
  });
}

// Each byte's image under the translation: the to-set byte at the first
// place the byte occurs in the from-set, else the byte itself.
// REQUIRES: from.size() == to.size().
std::array<char, 256> translation(std::string_view from, std::string_view to) {
  std::array<char, 256> image{};
  std::array<bool, 256> mapped{};
  for (std::size_t b = 0; b < image.size(); ++b)
    image[b] = static_cast<char>(b);
  for (std::size_t i = 0; i < from.size(); ++i) {
    const auto b = static_cast<unsigned char>(from[i]);
    if (mapped[b]) continue;  // the first occurrence wins
    mapped[b] = true;
    image[b] = to[i];
  }
  return image;
}

// Writes the image of each byte of `from` to `to`, in order, eight bytes
// gathered and stored at a time.
// REQUIRES: `to` has room for from.size() bytes.
void map_bytes(std::string_view from, const std::array<char, 256>& image,
               char* to) {
  const std::size_t n = from.size();
  std::size_t done = 0;
  for (; n - done >= 8; done += 8) {
    char word[8];
    for (std::size_t k = 0; k < 8; ++k) {
      word[k] = image[static_cast<unsigned char>(from[done + k])];
    }
    std::memcpy(to + done, word, sizeof word);
  }
  for (; done < n; ++done) {
    to[done] = image[static_cast<unsigned char>(from[done])];
  }
}

}  // namespace
}  // namespace strkit::text

extern "C" LEXORN_API HSTR US_STRIPOUT(HSTR text, HSTR character_set) {
  return strkit::text::filter_export(text, character_set, false);
}

extern "C" LEXORN_API HSTR US_LEAVEONLY(HSTR text, HSTR character_set) {
  return strkit::text::filter_export(text, character_set, true);
}

extern "C" LEXORN_API HSTR US_TRANSLATE(HSTR text, HSTR from_set, HSTR to_set) {
  using namespace strkit::text;
  return host::run_guarded<HSTR>(0, [&]() -> HSTR {
    std::string bytes;
    std::string from;
    std::string to;
    if (read_argument(text, bytes) != 0) return 0;
    if (read_argument(from_set, from) != 0) return 0;
    if (read_argument(to_set, to) != 0) return 0;
    if (from.size() != to.size()) return 0;
    const std::array<char, 256> image = translation(from, to);
    return make_result(bytes.size(), [&](ResultWriter& out) {
      out.append_block(bytes.size(), [&](std::span<char> block) {
        map_bytes(std::string_view(bytes).substr(0, block.size()), image,
                  block.data());
      });
    });
  });
}
