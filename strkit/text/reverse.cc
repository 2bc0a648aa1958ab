// strkit/text/reverse.cc - US_REVERSE: the text's bytes from last to first.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "host/export_guard.h"
#include "include/lexorn.h"
#include "strkit/common/host_text.h"

namespace strkit::text {
namespace {

// Writes the bytes of `from` to `to` from last to first, eight at a time: a
// 64-bit word's bytes swapped are its eight bytes in reverse order, on a
// machine of either byte order. REQUIRES: `to` has room for from.size()
// bytes and does not overlap `from`.
void reverse_bytes(std::string_view from, char* to) {
  const std::size_t n = from.size();
  std::size_t done = 0;
  for (; n - done >= sizeof(uint64_t); done += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, from.data() + n - done - sizeof word, sizeof word);
    word = __builtin_bswap64(word);
    std::memcpy(to + done, &word, sizeof word);
  }
  for (; done < n; ++done) to[done] = from[n - 1 - done];
}

}  // namespace
}  // namespace strkit::text

extern "C" LEXORN_API HSTR US_REVERSE(HSTR text) {
  using namespace strkit::common;
  return host::run_guarded<HSTR>(0, [&]() -> HSTR {
    std::string bytes;
    if (read_argument(text, bytes) != 0) return 0;
    return make_result(bytes.size(), [&bytes](ResultWriter& out) {
      out.append_block(bytes.size(), [&bytes](std::span<char> block) {
        // A block shorter than the text takes the text's last bytes.
        strkit::text::reverse_bytes(
            std::string_view(bytes).substr(bytes.size() - block.size()),
            block.data());
      });
    });
  });
}
