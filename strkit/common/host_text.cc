// strkit/common/host_text.cc - argument copies and result strings of the DS_
// and US_ exports.
#include "strkit/common/host_text.h"

#include <algorithm>
#include <cstring>

namespace strkit::common {

// Clears `out` first, so every failure returns with it empty; a length of 0 returns before
// host_string_chars is asked for any bytes.
int read_argument(HSTR s, std::string& out) {
  out.clear();
  const uint16_t length = host::host_string_length(s);
  if (length == 0) return 0;
  // The pointer dies at the next service call: copy before anything else.
  const char* bytes = host::host_string_chars(s);
  if (bytes == nullptr) return kArgumentUnreadable;
  out.assign(bytes, length);
  return 0;
}

int view_argument(HSTR s, std::string_view& out) {
  out = {};
  const uint16_t length = host::host_string_length(s);
  if (length == 0) return 0;
  const char* bytes = host::host_string_chars(s);
  if (bytes == nullptr) return kArgumentUnreadable;
  out = std::string_view(bytes, length);
  return 0;
}

// Copies only as many bytes as still fit: with 3 bytes left, appending 5 writes the first 3 and
// the writer is then full.
void ResultWriter::append(std::string_view bytes) {
  const std::size_t n = std::min(bytes.size(), out_.size() - used_);
  if (n == 0) return;
  std::memcpy(out_.data() + used_, bytes.data(), n);
  used_ += n;
}

void ResultWriter::append_repeated(std::string_view bytes, std::size_t count) {
  // Stops as soon as the span is full, so a large count makes no idle calls.
  for (std::size_t i = 0; i < count && !full(); ++i) append(bytes);
}

void ResultWriter::append_fill(char byte, std::size_t count) {
  const std::size_t n = std::min(count, out_.size() - used_);
  std::memset(out_.data() + used_, byte, n);
  used_ += n;
}

HSTR make_result_copy(std::string_view bytes) {
  // The length must fit the uint16_t the host takes; 65536 bytes give 0 rather than a cut-down
  // string.
  if (bytes.empty() || bytes.size() > kMaxHostStringLength) return 0;
  return host::host_temp_string_create(bytes.data(),
                                       static_cast<uint16_t>(bytes.size()));
}

}  // namespace strkit::common
