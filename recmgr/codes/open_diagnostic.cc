// recmgr/codes/open_diagnostic.cc - the library-wide open diagnostic word,
// 0 at load.
#include "recmgr/codes/open_diagnostic.h"

#include <atomic>

namespace recmgr::codes {
namespace {

// One word is shared by every thread. Being atomic, each load, store and exchange happens whole.
std::atomic<int16_t> g_open_diagnostic{0};

}  // namespace

int16_t open_diagnostic(int16_t set_flag, int16_t value) {
  if (set_flag != 0) {
    g_open_diagnostic.store(value);
    return value;
  }
  return g_open_diagnostic.load();
}

void set_open_diagnostic(int value) {
  // The value is cut to 16 bits. Bases such as 9000 plus a DOS error still fit.
  g_open_diagnostic.store(static_cast<int16_t>(value));
}

// The exchange reads and clears in one step, so a store made between a separate read and clear
// cannot be lost.
int16_t take_open_diagnostic() { return g_open_diagnostic.exchange(0); }

}  // namespace recmgr::codes
