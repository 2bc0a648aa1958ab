// strkit/common/host_text.h - how the DS_ and US_ exports meet host strings:
// arguments are copied out at once (or scanned in place before any other
// host string call), results are made at their final length and filled, and
// anything that goes wrong gives the "nothing" answer.
#ifndef ORDX_STRKIT_COMMON_HOST_TEXT_H
#define ORDX_STRKIT_COMMON_HOST_TEXT_H

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "host/host_string.h"

namespace strkit::common {

// The longest text a host string holds.
inline constexpr std::size_t kMaxHostStringLength = 65535;

// read_argument's failure: the host gave no bytes for a non-empty string.
inline constexpr int kArgumentUnreadable = 1;

// Copies the text of the string argument `s` into `out` (handle 0 and
// unknown handles read as the empty text). Returns 0, or kArgumentUnreadable
// when host_string_chars fails (`out` is then empty).
// May throw std::bad_alloc; the export's guard (host/export_guard.h) turns
// it into "nothing".
[[nodiscard]] int read_argument(HSTR s, std::string& out);

// The text of the string argument `s` where the host keeps it, without a
// copy, for a scan that makes no other host string call: `out` is valid
// only until the next host string service call. Returns 0, or
// kArgumentUnreadable when host_string_chars fails (`out` is then empty).
[[nodiscard]] int view_argument(HSTR s, std::string_view& out);

// Fills a result string front to back. It never writes past its span: an
// append that would not fit stops at the end.
class ResultWriter {
 public:
  explicit ResultWriter(std::span<char> out) : out_(out) {}

  void append(std::string_view bytes);
  void append_repeated(std::string_view bytes, std::size_t count);
  void append_fill(char byte, std::size_t count);

  // Hands the next `count` bytes of the span (fewer at its end) to
  // `write(std::span<char>)`, which writes every one of them: a text mapped
  // or reordered byte by byte in one loop of its own, not a call a byte.
  template <class Write>
  void append_block(std::size_t count, Write&& write) {
    const std::size_t n = std::min(count, out_.size() - used_);
    write(out_.subspan(used_, n));
    used_ += n;
  }

  // True once every byte of the span has been written.
  bool full() const { return used_ == out_.size(); }

 private:
  std::span<char> out_;
  std::size_t used_ = 0;
};

// A result string being filled: released when it goes out of scope unless
// it was kept, so a fill that fails (or throws) leaves no string behind.
class PendingResult {
 public:
  explicit PendingResult(HSTR result) : result_(result) {}
  ~PendingResult() {
    if (result_ != 0) host::host_temp_string_set(result_);
  }
  PendingResult(const PendingResult&) = delete;
  PendingResult& operator=(const PendingResult&) = delete;

  // The handle, now the caller's to return.
  HSTR keep() { return std::exchange(result_, 0); }

 private:
  HSTR result_;
};

// Makes a temporary host string of exactly `length` bytes and lets
// `fill(ResultWriter&)` write all of them. The string is made without
// writing its bytes first, so each is written once, by `fill`. Returns its
// handle; 0 (the empty string) when `length` is 0 or above
// kMaxHostStringLength, when the host cannot make the string or give its
// bytes, or when `fill` left a byte unwritten: nothing is left behind then,
// and a byte that was not written never reaches the host.
// REQUIRES: `fill` calls no host string service and writes `length` bytes.
template <class Fill>
HSTR make_result(std::size_t length, Fill&& fill) {
  if (length == 0 || length > kMaxHostStringLength) return 0;
  const auto size = static_cast<uint16_t>(length);
  const HSTR handle = host::host_temp_string_create_to_fill(size);
  if (handle == 0) return 0;
  PendingResult pending(handle);
  char* bytes = host::host_string_chars(handle);
  if (bytes == nullptr) return 0;
  ResultWriter writer(std::span<char>(bytes, length));
  fill(writer);
  if (!writer.full()) return 0;
  return pending.keep();
}

// A temporary host string holding `bytes`, which the host copies while it
// makes the string (the bytes are written once); 0 when they are empty,
// longer than a host string holds, or the string cannot be made.
// REQUIRES: `bytes` are the export's own, not a host string's.
HSTR make_result_copy(std::string_view bytes);

}  // namespace strkit::common

#endif  // ORDX_STRKIT_COMMON_HOST_TEXT_H
