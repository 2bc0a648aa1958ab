// recmgr/codes/return_codes.cc - the names of the named return codes.
#include "recmgr/codes/return_codes.h"

#include <array>
#include <cstddef>

namespace recmgr::codes {

const char* return_code_name(int code) {
  // Each name sits at the index of its code, 0 to kLastNamedCode (19 entries). The order must
  // match the constants in the header.
  static constexpr std::array<const char*, kLastNamedCode + 1> kNames = {
      "ORD_OK",
      "ORD_NOT_FOUND",
      "ORD_UPDATE_VIOLATION",
      "ORD_ACCESS_DENIED",
      "ORD_BAD_DATASET_NUMBER",
      "ORD_BAD_FORMAT",
      "ORD_INVALID_KEY",
      "ORD_BAD_PARAMETER_VALUE",
      "ORD_BAD_FILE",
      "ORD_ALREADY_EXISTS",
      "ORD_NO_ROOM",
      "ORD_DISK_FULL",
      "ORD_OUT_OF_MEMORY",
      "ORD_DOS_ERROR",
      "ORD_DISK_ERROR",
      "ORD_DATA_VALIDITY_CHECK",
      "ORD_INVALID_SECONDARY_KEY",
      "ORD_SEQUENCE_ERROR",
      "ORD_OUT_OF_FILE_HANDLES",
  };
  // Negative codes and internal codes such as 333 or 9999 fall outside the table and get nullptr.
  if (code < 0 || code > kLastNamedCode) return nullptr;
  return kNames[static_cast<size_t>(code)];
}

}  // namespace recmgr::codes
