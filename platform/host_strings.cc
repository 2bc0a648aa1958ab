// platform/host_strings.cc - the process's table of host string variables:
// the host program's calls (HostStr*) and the services the libraries use
// (HostSvc*). Platform layer.
//
// A handle is even with a non-zero high word; the k variables of an array are
// H, H+2, ..., H+2(k-1) within one high word, so an array never wraps its low
// word and a handle advanced from 0 (high word 0) is never live. New handles
// are taken from a cursor that only moves forward through the whole handle
// space (about 2^31 values) and wraps to the start only at its end, skipping
// live handles, so a released handle is not handed out again for a long time.
#include "platform/host_strings.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "platform/dos.h"
#include "platform/fork_tables.h"
#include "platform/hooks.h"
#include "platform/string_bytes.h"
#include "platform/test_hooks.h"

namespace platform {
namespace {

constexpr HSTR kFirstHandle = 0x00010000;  // high word 1, low word 0
constexpr HSTR kStride = 2;                // between the items of an array
constexpr HSTR kLowMask = 0xFFFF;
constexpr HSTR kLastLow = 0xFFFE;       // the highest even low word
constexpr uint32_t kMaxArray = 0x8000;  // even low words in one high word

struct Variable {
  StringBytes text;        // any bytes, at most 65,535 of them
  bool temporary = false;  // made by HostSvcTempCreate(ToFill)
};

struct StringTable {
  std::mutex mutex;
  std::map<HSTR, Variable> vars;
  HSTR cursor = kFirstHandle;  // where the search for new handles starts
};

StringTable& table() {
  static StringTable* t = new StringTable;  // outlives every static destructor
  return *t;
}

// The live variable `s`, or null after setting error 6.
Variable* find_var(StringTable& t, HSTR s) {
  const auto it = t.vars.find(s);
  if (it == t.vars.end()) {
    DosSetExtendedError(DOS_ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &it->second;
}

// `out` takes `length` bytes from `bytes` (zero bytes when it is null).
// Returns 0, or DOS_ERROR_NOT_ENOUGH_MEMORY with `out` unchanged.
[[nodiscard]] int copy_text(const void* bytes, uint16_t length,
                            StringBytes& out) {
  try {
    StringBytes fresh = bytes == nullptr ? StringBytes::zeros(length)
                                         : StringBytes::copy_of(bytes, length);
    out.swap(fresh);
  } catch (const std::bad_alloc&) {
    // A platform service answers through its result and the DOS extended
    // error, never with an exception.
    return DOS_ERROR_NOT_ENOUGH_MEMORY;
  }
  return 0;
}

// The first of `count` free handles H, H+2, ... within one high word, found
// from the cursor onwards (wrapping once to the start); 0 when there is none.
HSTR find_free_run(const StringTable& t, uint32_t count) {
  const HSTR span = kStride * (count - 1);
  HSTR candidate = t.cursor;
  bool wrapped = false;
  for (;;) {
    if (candidate == 0) {  // past the last high word
      if (wrapped) return 0;
      wrapped = true;
      candidate = kFirstHandle;
      continue;
    }
    if ((candidate & kLowMask) + span > kLastLow) {
      candidate = (candidate | kLowMask) + 1;  // the next high word
      continue;
    }
    if (wrapped && candidate >= t.cursor) return 0;
    const auto next_live = t.vars.lower_bound(candidate);
    if (next_live == t.vars.end() || next_live->first > candidate + span) {
      return candidate;
    }
    candidate = next_live->first + kStride;
  }
}

// Makes `count` variables H, H+2, ...; the first takes `text`, the others are
// empty. Returns H, or 0 with error 8 (nothing made).
HSTR add_variables(StringTable& t, uint32_t count, StringBytes&& text,
                   bool temporary) {
  const HSTR first = find_free_run(t, count);
  if (first == 0) {
    DosSetExtendedError(DOS_ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  uint32_t made = 0;
  try {
    for (; made < count; ++made) {
      Variable& v = t.vars[first + kStride * made];
      v.temporary = temporary;
      if (made == 0) v.text.swap(text);
    }
  } catch (const std::bad_alloc&) {
    // A platform service answers through its result and the DOS extended
    // error, never with an exception.
    for (uint32_t i = 0; i < made; ++i) t.vars.erase(first + kStride * i);
    DosSetExtendedError(DOS_ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  t.cursor = first + kStride * count;
  if (t.cursor == 0) t.cursor = kFirstHandle;
  return first;
}

// The variable in `slot` takes `text`; a slot holding 0 gets a new
// variable. Returns 0, or -1 with nothing changed.
int assign_locked(StringTable& t, HSTR& slot, StringBytes&& text) {
  if (slot == 0) {
    const HSTR made = add_variables(t, 1, std::move(text), false);
    if (made == 0) return -1;
    slot = made;
    return 0;
  }
  Variable* v = find_var(t, slot);
  if (v == nullptr) return -1;
  v->text.swap(text);
  return 0;
}

// A new variable holding `text`; 0 on failure.
HSTR add_variable(StringBytes&& text, bool temporary) {
  StringTable& t = table();
  std::lock_guard lock(t.mutex);
  return add_variables(t, 1, std::move(text), temporary);
}

// A new variable with a copy of the bytes; 0 on failure.
HSTR create_variable(const void* bytes, uint16_t length, bool temporary) {
  StringBytes text;
  if (int rc = copy_text(bytes, length, text); rc != 0) {
    DosSetExtendedError(static_cast<uint16_t>(rc));
    return 0;
  }
  return add_variable(std::move(text), temporary);
}

// A new temporary of `length` bytes not yet written; 0 on failure.
HSTR create_temporary_to_fill(uint16_t length) {
  StringBytes text;
  try {
    text = StringBytes::for_overwrite(length);
  } catch (const std::bad_alloc&) {
    // A platform service answers through its result and the DOS extended
    // error, never with an exception.
    DosSetExtendedError(DOS_ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  return add_variable(std::move(text), true);
}

// Frees `s` when it is live; other handles are ignored.
void release_variable(HSTR s) {
  StringTable& t = table();
  std::lock_guard lock(t.mutex);
  t.vars.erase(s);
}

}  // namespace

// Held across a fork (fork_guard.cc), so the child never finds the table
// halfway through a change made on another thread.
void strings_lock_for_fork() { table().mutex.lock(); }
void strings_unlock_after_fork() { table().mutex.unlock(); }

}  // namespace platform

using platform::StringBytes;
using platform::StringTable;
using platform::Variable;

extern "C" {

// ---- The services the libraries call ------------------------------------

uint16_t HostSvcLength(HSTR s) {
  if (platform::hook_check(ORDX_OP_STR_LENGTH) != 0) return 0;
  if (s == 0) return 0;
  StringTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  const Variable* v = platform::find_var(t, s);
  return v == nullptr ? 0 : v->text.size();
}

char* HostSvcChars(HSTR s) {
  if (platform::hook_check(ORDX_OP_STR_CHARS) != 0) return nullptr;
  StringTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  Variable* v = platform::find_var(t, s);
  return v == nullptr ? nullptr : v->text.data();
}

int HostSvcAssign(HSTR* slot, const void* bytes, uint16_t length) {
  if (platform::hook_check(ORDX_OP_STR_ASSIGN) != 0) return -1;
  if (slot == nullptr) {
    DosSetExtendedError(DOS_ERROR_INVALID_HANDLE);
    return -1;
  }
  StringTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  // The bytes are copied before the variable changes: they may be its own.
  StringBytes text;
  if (int rc = platform::copy_text(bytes, length, text); rc != 0) {
    DosSetExtendedError(static_cast<uint16_t>(rc));
    return -1;
  }
  return platform::assign_locked(t, *slot, std::move(text));
}

int HostSvcAssignString(HSTR* slot, HSTR source) {
  if (platform::hook_check(ORDX_OP_STR_ASSIGN) != 0) return -1;
  if (slot == nullptr) {
    DosSetExtendedError(DOS_ERROR_INVALID_HANDLE);
    return -1;
  }
  StringTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  const Variable* src = platform::find_var(t, source);
  if (src == nullptr) return -1;
  StringBytes text;
  if (int rc = platform::copy_text(src->text.data(), src->text.size(), text);
      rc != 0) {
    DosSetExtendedError(static_cast<uint16_t>(rc));
    return -1;
  }
  return platform::assign_locked(t, *slot, std::move(text));
}

HSTR HostSvcCreate(const void* bytes, uint16_t length) {
  if (platform::hook_check(ORDX_OP_STR_CREATE) != 0) return 0;
  return platform::create_variable(bytes, length, false);
}

void HostSvcRelease(HSTR s) {
  // Counted only: an injected failure still frees the variable.
  (void)platform::hook_check(ORDX_OP_STR_RELEASE);
  platform::release_variable(s);
}

HSTR HostSvcTempCreate(const void* bytes, uint16_t length) {
  if (platform::hook_check(ORDX_OP_STR_TEMP_CREATE) != 0) return 0;
  return platform::create_variable(bytes, length, true);
}

HSTR HostSvcTempCreateToFill(uint16_t length) {
  if (platform::hook_check(ORDX_OP_STR_TEMP_CREATE) != 0) return 0;
  return platform::create_temporary_to_fill(length);
}

void HostSvcTempSet(HSTR s, const void* bytes, uint16_t length) {
  // Counted only: the call has no result to fail with.
  (void)platform::hook_check(ORDX_OP_STR_TEMP_SET);
  StringTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  Variable* v = platform::find_var(t, s);
  if (v == nullptr) return;
  if (!v->temporary) {  // never touches a variable the host owns
    DosSetExtendedError(DOS_ERROR_INVALID_HANDLE);
    return;
  }
  if (bytes == nullptr && length == 0) {
    t.vars.erase(s);
    return;
  }
  StringBytes text;
  if (int rc = platform::copy_text(bytes, length, text); rc != 0) {
    DosSetExtendedError(static_cast<uint16_t>(rc));
    return;
  }
  v->text.swap(text);
}

// ---- The host program's calls (not hooked) ------------------------------

HSTR HostStrNew(const void* bytes, uint16_t length) {
  if (bytes == nullptr && length != 0) {
    DosSetExtendedError(DOS_ERROR_GEN_FAILURE);
    return 0;
  }
  return platform::create_variable(bytes, length, false);
}

HSTR HostStrNewArray(uint16_t count) {
  if (count == 0 || count > platform::kMaxArray) {
    DosSetExtendedError(DOS_ERROR_GEN_FAILURE);
    return 0;
  }
  StringTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  return platform::add_variables(t, count, StringBytes(), false);
}

uint16_t HostStrLen(HSTR s) {
  if (s == 0) return 0;
  StringTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  const Variable* v = platform::find_var(t, s);
  return v == nullptr ? 0 : v->text.size();
}

const char* HostStrData(HSTR s) {
  if (s == 0) return nullptr;
  StringTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  const Variable* v = platform::find_var(t, s);
  return v == nullptr ? nullptr : v->text.data();
}

int HostStrSet(HSTR s, const void* bytes, uint16_t length) {
  if (bytes == nullptr && length != 0) {
    DosSetExtendedError(DOS_ERROR_GEN_FAILURE);
    return -1;
  }
  StringTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  Variable* v = platform::find_var(t, s);
  if (v == nullptr) return -1;
  StringBytes text;
  if (int rc = platform::copy_text(bytes, length, text); rc != 0) {
    DosSetExtendedError(static_cast<uint16_t>(rc));
    return -1;
  }
  v->text.swap(text);
  return 0;
}

void HostStrFree(HSTR s) { platform::release_variable(s); }

uint32_t OrdxLiveStrings(void) {
  StringTable& t = platform::table();
  std::lock_guard lock(t.mutex);
  return static_cast<uint32_t>(t.vars.size());
}

}  // extern "C"
