// recmgr/lifecycle/dataset_registry.cc - the bit set of the control
// blocks made by opens. Part of the dataset lifecycle.
#include "recmgr/lifecycle/dataset_registry.h"

#include <array>
#include <cstddef>

#include "platform/dos.h"

namespace recmgr::lifecycle {

namespace {

constexpr std::size_t kWordBits = 64;
constexpr std::size_t kWords = (std::size_t{0xFFFF} + 1) / kWordBits;

// Trivially destructible static data: still usable by the close that runs
// at process exit, after the static destructors.
std::array<uint64_t, kWords> g_made{};

// The process the list belongs to. A forked child inherits the list with
// the parent's memory, but the datasets in it are the parent's: closing
// them at the child's exit would write the child's stale copies of their
// pages over what the parent wrote since. The first use in another process
// starts an empty list.
uint32_t g_owner = 0;

uint64_t bit_of(uint16_t handle) { return uint64_t{1} << (handle % kWordBits); }

void drop_inherited_list() {
  const uint32_t process = DosProcessId();
  if (g_owner == process) return;
  g_made.fill(0);
  g_owner = process;
}

}  // namespace

void remember_dataset(uint16_t handle) {
  drop_inherited_list();
  if (handle != 0) g_made[handle / kWordBits] |= bit_of(handle);
}

void forget_dataset(uint16_t handle) {
  drop_inherited_list();
  g_made[handle / kWordBits] &= ~bit_of(handle);
}

bool is_remembered_dataset(uint16_t handle) {
  drop_inherited_list();
  return handle != 0 && (g_made[handle / kWordBits] & bit_of(handle)) != 0;
}

uint16_t next_remembered_dataset(uint16_t after) {
  drop_inherited_list();
  for (uint32_t h = uint32_t{after} + 1; h <= 0xFFFF; ++h) {
    const auto handle = static_cast<uint16_t>(h);
    if (g_made[h / kWordBits] == 0) {
      h |= kWordBits - 1;  // skip the rest of an empty word
      continue;
    }
    if ((g_made[h / kWordBits] & bit_of(handle)) != 0) return handle;
  }
  return 0;
}

}  // namespace recmgr::lifecycle
