// strkit/packed/query_exports.cc - the six layout query exports over
// layout_query: item and piece counts, record length, piece item numbers and
// sizes, and item type texts.
#include <cstring>
#include <string>

#include "host/export_guard.h"
#include "host/host_string.h"
#include "include/lexorn.h"
#include "strkit/common/export_lock.h"
#include "strkit/packed/layout_query.h"
#include "strkit/packed/string_args.h"

namespace strkit::packed {
namespace {

// SS_ITEMTYPE's work buffer, a zero-initialised global block.
constexpr uint32_t kTypeTextBlockBytes = 20;
// The type text is copied through the work block, so the block must hold the longest answer.
static_assert(kTypeTextBlockBytes >= kMaxTypeText);

// Answers that do not fit a signed 16-bit result.
constexpr uint64_t kMaxAnswer = INT16_MAX;

int16_t numeric_query(HSTR layout_handle, Question question, int32_t number) {
  std::string layout;
  if (read_string_arg(layout_handle, layout) != 0) return SS_MALFORMED;
  const QueryAnswer answer = layout_query(layout, question, number);
  // An answer above INT16_MAX is reported as 0 rather than wrapped into a negative result; a
  // layout that cannot be read gives SS_MALFORMED.
  return answer.number > kMaxAnswer ? 0 : static_cast<int16_t>(answer.number);
}

HSTR text_result(const char* text) {
  return host::host_temp_string_create(
      text, static_cast<uint16_t>(std::strlen(text)));
}

HSTR item_type(HSTR layout_handle, int32_t item) {
  std::string layout;
  // Failures come back as the text "-3" rather than a code, since this export returns a string
  // handle.
  if (read_string_arg(layout_handle, layout) != 0) return text_result("-3");
  const uint16_t block = GlobalAlloc(GHND, kTypeTextBlockBytes);
  auto* work = block == 0 ? nullptr : static_cast<char*>(GlobalLock(block));
  if (work == nullptr) {
    if (block != 0) (void)GlobalFree(block);
    return text_result("-3");
  }
  // A negative item number, or one past the layout's items, gives typeLength 0 and so an empty
  // string.
  const QueryAnswer answer = layout_query(layout, Question::kItemType, item);
  // The text goes into the zero-filled block and back out into a local buffer before the block is
  // freed, so the returned string is built from the local copy.
  std::memcpy(work, answer.typeText, answer.typeLength);
  char text[kTypeTextBlockBytes];
  std::memcpy(text, work, answer.typeLength);
  (void)GlobalUnlock(block);
  (void)GlobalFree(block);
  return host::host_temp_string_create(
      text, static_cast<uint16_t>(answer.typeLength));
}

// The guarded body of a numeric query export.
int16_t run_numeric(HSTR layout, Question question, int32_t number) {
  // SS_MALFORMED is the fallback value handed to run_guarded for all five numeric exports.
  return host::run_guarded<int16_t>(
      SS_MALFORMED, [&] { return numeric_query(layout, question, number); });
}

}  // namespace
}  // namespace strkit::packed

using strkit::packed::Question;
using strkit::packed::run_numeric;

// Each export holds an ExportLock for its whole call; the three count exports pass 0 as a number
// they do not use.
extern "C" LEXORN_API int16_t SS_ITEMCOUNT(HSTR layout) {
  strkit::common::ExportLock lock;
  return run_numeric(layout, Question::kItemCount, 0);
}

extern "C" LEXORN_API int16_t SS_PIECECOUNT(HSTR layout) {
  strkit::common::ExportLock lock;
  return run_numeric(layout, Question::kPieceCount, 0);
}

extern "C" LEXORN_API int16_t SS_LENTYPE(HSTR layout) {
  strkit::common::ExportLock lock;
  return run_numeric(layout, Question::kRecordLength, 0);
}

// The int16_t piece number widens to a signed 32-bit one, so a negative piece never meets the stop
// rule and answers 0; for R2A3% then $, piece 2 answers 1 + (2 − 1) × 3 = 4.
extern "C" LEXORN_API int16_t SS_PIECEITEMNO(HSTR layout,
                                             const int16_t* piece_number) {
  strkit::common::ExportLock lock;
  // A missing piece number is refused with SS_BAD_LAYOUT before the layout is read.
  if (piece_number == nullptr) return SS_BAD_LAYOUT;
  return run_numeric(layout, Question::kPieceItemNo, *piece_number);
}

extern "C" LEXORN_API int16_t SS_PIECESIZE(HSTR layout,
                                           const int16_t* piece_number) {
  strkit::common::ExportLock lock;
  if (piece_number == nullptr) return SS_BAD_LAYOUT;
  // The answer is the array count of the element holding that piece, so piece 2 of R2A3% gives 3.
  return run_numeric(layout, Question::kPieceSize, *piece_number);
}

extern "C" LEXORN_API HSTR SS_ITEMTYPE(HSTR layout,
                                       const int16_t* item_number) {
  strkit::common::ExportLock lock;
  // A missing item number yields the text "-1"; otherwise the number is read into a local before
  // the guarded call, whose fallback is handle 0.
  if (item_number == nullptr) return strkit::packed::text_result("-1");
  const int16_t item = *item_number;
  return host::run_guarded<HSTR>(
      0, [&] { return strkit::packed::item_type(layout, item); });
}
