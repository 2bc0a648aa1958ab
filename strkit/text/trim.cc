// strkit/text/trim.cc - US_TRIM: leading and trailing spaces dropped, inner
// runs of spaces reduced to one. Only the space (0x20) is a blank.
// The text is read where the host keeps it, 64 bytes at a time: a mask of
// its spaces gives the spaces that follow a space (the ones dropped), and
// the runs of bytes between them are copied sixteen bytes at a time.
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "host/export_guard.h"
#include "include/lexorn.h"
#include "strkit/common/byte_rules.h"
#include "strkit/common/byte_scan.h"
#include "strkit/common/host_text.h"

namespace strkit::text {

using common::is_blank;
using common::match_mask_64;
namespace {

constexpr size_t kBlock = 64;
constexpr size_t kChunk = 16;
constexpr uint64_t kAllBytes = ~uint64_t{0};
// A run copy reads and writes whole chunks: up to kChunk - 1 bytes past a
// run's end, which must still be inside the text and the output.
constexpr size_t kOverrun = kChunk - 1;
// Blocks are masked only while a run's last chunk stays inside the text.
constexpr size_t kMaskedReach = kBlock + kOverrun;

bool is_space_at(std::string_view text, size_t i) {
  return is_blank(static_cast<unsigned char>(text[i]));
}

// `text` without its leading and trailing spaces.
std::string_view without_end_spaces(std::string_view text) {
  size_t begin = 0;
  while (text.size() - begin >= kBlock &&
         match_mask_64(text.data() + begin, ' ') == kAllBytes) {
    begin += kBlock;
  }
  while (begin < text.size() && is_space_at(text, begin)) ++begin;
  size_t end = text.size();
  while (end - begin >= kBlock &&
         match_mask_64(text.data() + end - kBlock, ' ') == kAllBytes) {
    end -= kBlock;
  }
  while (end > begin && is_space_at(text, end - 1)) --end;
  return text.substr(begin, end - begin);
}

// Copies the `length` bytes at `from` to `to` in whole chunks.
void copy_chunks(char* to, const char* from, size_t length) {
  for (size_t i = 0; i < length; i += kChunk) {
    std::memcpy(to + i, from + i, kChunk);
  }
}

// Copies the bytes of the 64-byte block at `block` whose bits are set in
// `keep`, in order, to `out`; returns how many.
size_t copy_kept_bytes(const char* block, uint64_t keep, char* out) {
  size_t kept = 0;
  while (keep != 0) {
    const int start = std::countr_zero(keep);
    // The shift brings zeros in from the top, so the run always ends.
    const int length = std::countr_zero(~(keep >> start));
    copy_chunks(out + kept, block + start, static_cast<size_t>(length));
    kept += static_cast<size_t>(length);
    const int end = start + length;
    keep = end == static_cast<int>(kBlock) ? 0 : keep & (kAllBytes << end);
  }
  return kept;
}

// Writes `body` to `out` without the spaces that follow a space; returns
// the length written. REQUIRES: room for body.size() + kOverrun bytes at
// `out`.
size_t drop_repeated_spaces(std::string_view body, char* out) {
  const char* bytes = body.data();
  size_t at = 0;
  size_t kept = 0;
  uint64_t space_before = 0;  // 1 when the byte before `at` is a space
  for (; body.size() - at >= kMaskedReach; at += kBlock) {
    const uint64_t spaces = match_mask_64(bytes + at, ' ');
    const uint64_t dropped = spaces & ((spaces << 1) | space_before);
    space_before = spaces >> (kBlock - 1);
    if (dropped == 0) {
      copy_chunks(out + kept, bytes + at, kBlock);
      kept += kBlock;
    } else {
      kept += copy_kept_bytes(bytes + at, ~dropped, out + kept);
    }
  }
  bool after_space = space_before != 0;
  for (; at < body.size(); ++at) {
    const bool space = is_space_at(body, at);
    if (!(space && after_space)) out[kept++] = bytes[at];
    after_space = space;
  }
  return kept;
}

}  // namespace
}  // namespace strkit::text

extern "C" LEXORN_API HSTR US_TRIM(HSTR text) {
  using namespace strkit::text;
  return host::run_guarded<HSTR>(0, [&]() -> HSTR {
    std::string_view bytes;
    if (strkit::common::view_argument(text, &bytes) != 0) return 0;
    const std::string_view body = without_end_spaces(bytes);
    // Trimmed out of the host's string before the result is made.
    const auto trimmed =
        std::make_unique_for_overwrite<char[]>(body.size() + kOverrun);
    const size_t kept = drop_repeated_spaces(body, trimmed.get());
    return strkit::common::make_result_copy(
        std::string_view(trimmed.get(), kept));
  });
}
