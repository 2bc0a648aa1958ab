// tools/support/host_values.cc - host string variables and global memory blocks
// of the command-line tool.
#include "tools/support/host_values.h"

#include <algorithm>
#include <cstdint>

#include "tools/support/exit_status.h"
#include "tools/support/report.h"

namespace tools {

std::string text_of(HSTR s) {
  const char* data = HostStrData(s);
  return data == nullptr ? std::string() : std::string(data, HostStrLen(s));
}

HostString::HostString(std::string_view text) {
  if (text.size() > kMaxHostString) return;
  handle_ = HostStrNew(text.data(), static_cast<uint16_t>(text.size()));
}

HostString::~HostString() { HostStrFree(handle_); }

GlobalBlock::GlobalBlock(uint32_t size) : size_(size) {
  // A block of 0 bytes has no memory to lock; one byte stands in for it.
  handle_ = GlobalAlloc(GHND, std::max<uint32_t>(size, 1));
  if (handle_ != 0) base_ = static_cast<uint8_t*>(GlobalLock(handle_));
}

GlobalBlock::~GlobalBlock() {
  if (handle_ == 0) return;
  if (base_ != nullptr) (void)GlobalUnlock(handle_);  // the count only
  // Our own live handle: GlobalFree cannot refuse it.
  (void)GlobalFree(handle_);
}

int check_argument(std::string_view what, std::string_view text,
                   const HostString& made) {
  if (text.size() > kMaxHostString) {
    return report_usage(std::string(what) + " is longer than " +
                        std::to_string(kMaxHostString) + " bytes");
  }
  if (!made.made()) {
    return report_tool_failure("cannot make a host string for " +
                               std::string(what));
  }
  return kExitOk;
}

}  // namespace tools
