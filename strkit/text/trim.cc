// strkit/text/trim.cc - US_TRIM: leading and trailing spaces dropped, inner
// runs of spaces reduced to one. Only the space (0x20) is a blank.
// The text is read where the host keeps it: its end spaces are skipped 64
// bytes at a time, and the rest is copied into one buffer without the
// spaces that follow a space (strkit/text/space_runs.h), then into the
// result.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "host/export_guard.h"
#include "include/lexorn.h"
#include "strkit/common/byte_rules.h"
#include "strkit/common/byte_scan.h"
#include "strkit/common/host_text.h"
#include "strkit/text/space_runs.h"

namespace strkit::text {

using common::is_blank;
using common::match_mask_64;
namespace {

constexpr std::size_t kBlock = 64;
constexpr uint64_t kAllBytes = ~uint64_t{0};

bool is_space_at(std::string_view text, std::size_t i) {
  return is_blank(static_cast<unsigned char>(text[i]));
}

// `text` without its leading and trailing spaces.
std::string_view without_end_spaces(std::string_view text) {
  std::size_t begin = 0;
  while (text.size() - begin >= kBlock &&
         match_mask_64(text.data() + begin, ' ') == kAllBytes) {
    begin += kBlock;
  }
  while (begin < text.size() && is_space_at(text, begin)) ++begin;
  std::size_t end = text.size();
  while (end - begin >= kBlock &&
         match_mask_64(text.data() + end - kBlock, ' ') == kAllBytes) {
    end -= kBlock;
  }
  while (end > begin && is_space_at(text, end - 1)) --end;
  return text.substr(begin, end - begin);
}

}  // namespace
}  // namespace strkit::text

extern "C" LEXORN_API HSTR US_TRIM(HSTR text) {
  using namespace strkit::text;
  return host::run_guarded<HSTR>(0, [&]() -> HSTR {
    std::string_view bytes;
    if (strkit::common::view_argument(text, bytes) != 0) return 0;
    const std::string_view body = without_end_spaces(bytes);
    // Trimmed out of the host's string before the result is made.
    const auto trimmed =
        std::make_unique_for_overwrite<char[]>(body.size() + kSpaceRunsOverrun);
    const std::size_t kept = drop_repeated_spaces(body, trimmed.get());
    return strkit::common::make_result_copy(
        std::string_view(trimmed.get(), kept));
  });
}
