// tools/support/host_values.h - the host-side arguments the exports take: host
// string variables and global memory blocks that free themselves. Part of
// the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_HOST_VALUES_H
#define ORDX_TOOLS_SUPPORT_HOST_VALUES_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "include/ordxhost.h"

namespace tools {

// The longest text a host string variable holds.
inline constexpr std::size_t kMaxHostString = UINT16_MAX;

// The bytes of the host string `s` (empty for 0 or an unknown handle).
std::string text_of(HSTR s);

// A host string variable the tool owns; freed with the object. Handle 0
// when it could not be made.
class HostString {
 public:
  // A variable holding `text` (0 when `text` is longer than a host string
  // or memory runs out).
  explicit HostString(std::string_view text);
  ~HostString();
  HostString(const HostString&) = delete;
  HostString& operator=(const HostString&) = delete;

  HSTR get() const { return handle_; }
  bool made() const { return handle_ != 0; }
  std::string text() const { return text_of(handle_); }

 private:
  HSTR handle_ = 0;
};

// A zero-filled global memory block of at least one byte, locked for its
// whole life and freed with the object. data() is null when it could not
// be made.
class GlobalBlock {
 public:
  explicit GlobalBlock(uint32_t size);
  ~GlobalBlock();
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;

  bool made() const { return base_ != nullptr; }
  uint8_t* data() { return base_; }
  // The `size` bytes asked for (empty when the block was not made).
  std::span<uint8_t> bytes() { return {base_, base_ ? size_ : 0}; }

 private:
  uint32_t size_;
  uint16_t handle_ = 0;
  uint8_t* base_ = nullptr;
};

// Checks that `made`, a host string made from the command-line argument
// `what` whose text is `text`, exists. Returns 0; kExitUsage (reported)
// when `text` is longer than a host string holds; kExitFailure (reported)
// when the string could not be made.
int check_argument(std::string_view what, std::string_view text,
                   const HostString& made);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_HOST_VALUES_H
