// recmgr/files/lifecycle/dataset_registry.cc - the bit set of the control
// blocks made by opens. Part of the dataset lifecycle.
#include "recmgr/files/lifecycle/dataset_registry.h"

#include <array>
#include <cstddef>

namespace recmgr::lifecycle {

namespace {

constexpr std::size_t kWordBits = 64;
constexpr std::size_t kWords = (std::size_t{0xFFFF} + 1) / kWordBits;

// Trivially destructible static data: still usable by the close that runs
// at process exit, after the static destructors.
std::array<uint64_t, kWords> g_made{};

uint64_t bit_of(uint16_t handle) { return uint64_t{1} << (handle % kWordBits); }

}  // namespace

void remember_dataset(uint16_t handle) {
  if (handle != 0) g_made[handle / kWordBits] |= bit_of(handle);
}

void forget_dataset(uint16_t handle) {
  g_made[handle / kWordBits] &= ~bit_of(handle);
}

bool is_remembered_dataset(uint16_t handle) {
  return handle != 0 && (g_made[handle / kWordBits] & bit_of(handle)) != 0;
}

uint16_t next_remembered_dataset(uint16_t after) {
  for (uint32_t h = uint32_t{after} + 1; h <= 0xFFFF; ++h) {
    const auto handle = static_cast<uint16_t>(h);
    if (g_made[h / kWordBits] == 0) {
      h |= kWordBits - 1;  // skip the rest of an empty word
      continue;
    }
    if (is_remembered_dataset(handle)) return handle;
  }
  return 0;
}

}  // namespace recmgr::lifecycle
