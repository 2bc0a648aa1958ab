// recmgr/exports/error_exports.cc - the exports that report errors:
// ODXRETURNCODE (a code's name), ODXEXTENDEDERROR (the DOS-level detail)
// and ODXBREAK.
#include <cstring>

#include "host/host_string.h"
#include "include/ordxmgr.h"
#include "platform/format.h"
#include "recmgr/files/control_block.h"
#include "recmgr/exports/dataset_argument.h"
#include "recmgr/exports/frame_lock.h"
#include "recmgr/codes/open_diagnostic.h"
#include "recmgr/codes/return_codes.h"

namespace recmgr::exports {
namespace {

// A new host string naming `code`; 0 when it cannot be made.
HSTR make_code_name(int code) {
  if (const char* name = return_code_name(code); name != nullptr) {
    return host::host_string_create(name,
                                    static_cast<uint16_t>(std::strlen(name)));
  }
  char text[32];  // "ORD_OTHER_ERROR (-32768)" and its NUL fit
  const int length = wsnprintf(text, sizeof text, "ORD_OTHER_ERROR (%d)", code);
  return host::host_string_create(text, static_cast<uint16_t>(length));
}

// Reads and clears the saved DOS error word of the control block `handle`.
// Returns 0, or 4 when it is not a control block that can be locked (the
// word is then left alone). No operation of this system stores into the
// saved word, so it reads 0 unless a test put something there.
[[nodiscard]] int take_saved_dos_error(uint16_t handle, int16_t* word) {
  files::ControlBlock* block = nullptr;
  if (files::lock_control_block(handle, block) != files::BlockLock::kLocked) {
    return kOrdBadDatasetNumber;
  }
  *word = static_cast<int16_t>(block->savedDosError);
  block->savedDosError = 0;
  files::unlock_control_block(handle);
  return kOrdOk;
}

}  // namespace
}  // namespace recmgr::exports

extern "C" {

HSTR ODXRETURNCODE(const int16_t* code) {
  if (code == nullptr) return 0;
  return recmgr::exports::run_in_frame(
      host::GuardAnswers<HSTR>{0, 0},
      [&] { return recmgr::exports::make_code_name(*code); });
}

int16_t ODXEXTENDEDERROR(const int16_t* dataset, int16_t* error_word) {
  using namespace recmgr::exports;
  if (dataset == nullptr || error_word == nullptr) {
    return recmgr::kOrdBadParameterValue;
  }
  return run_export([&]() -> int16_t {
    if (*dataset == 0) {
      *error_word = recmgr::codes::take_open_diagnostic();
      return recmgr::kOrdOk;
    }
    uint16_t handle = 0;
    if (int rc = owned_dataset(dataset, &handle); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    int16_t saved = 0;
    if (int rc = take_saved_dos_error(handle, &saved); rc != 0) {
      return static_cast<int16_t>(rc);
    }
    *error_word = saved;
    return recmgr::kOrdOk;
  });
}

// No frame lock: it must answer even while another call holds the library.
int16_t ODXBREAK(void) { return 0; }

}  // extern "C"
