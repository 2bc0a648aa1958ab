// strkit/exports/lexorn_library.cc - the toolkit's frame in liblexorn.so: the
// entry points and the export table by ordinal.
//
// Load needs nothing: the toolkit keeps no state between calls. The SS_
// exports take the toolkit's lock themselves (strkit/common/export_lock.h).
#include <array>
#include <cstddef>

#include "include/lexorn.h"

namespace strkit::exports {
namespace {

inline constexpr int kLastOrdinal = 34;

template <typename Function>
void* address_of(Function* function) {
  return reinterpret_cast<void*>(function);
}

using Table = std::array<void*, kLastOrdinal + 1>;

Table make_table() {
  Table t{};  // 0 and 2 to 4 name nothing
  t[1] = address_of(&WEP);
  t[5] = address_of(&SS_STOREALL);
  t[6] = address_of(&SS_FETCHALL);
  t[7] = address_of(&SS_STOREITEM);
  t[8] = address_of(&SS_FETCHITEM);
  t[9] = address_of(&SS_PIECECOUNT);
  t[10] = address_of(&SS_PIECEITEMNO);
  t[11] = address_of(&SS_PIECESIZE);
  t[12] = address_of(&SS_ITEMCOUNT);
  t[13] = address_of(&SS_ITEMTYPE);
  t[14] = address_of(&DS_GETFIELD);
  t[15] = address_of(&DS_PUTFIELD);
  t[16] = address_of(&DS_INSERTFIELD);
  t[17] = address_of(&DS_REMOVEFIELD);
  t[18] = address_of(&DS_COUNTFIELDS);
  t[19] = address_of(&DS_COUNTDLMS);
  t[20] = address_of(&DS_REPLACEDLMS);
  t[21] = address_of(&DS_FINDDLM);
  t[22] = address_of(&DS_FINDFIELD);
  t[23] = address_of(&DS_TELLFIELD);
  t[24] = address_of(&US_TRIM);
  t[25] = address_of(&US_PROPER);
  t[26] = address_of(&US_REVERSE);
  t[27] = address_of(&US_LJUSTIFY);
  t[28] = address_of(&US_RJUSTIFY);
  t[29] = address_of(&US_CJUSTIFY);
  t[30] = address_of(&US_STRIPOUT);
  t[31] = address_of(&US_LEAVEONLY);
  t[32] = address_of(&US_TRANSLATE);
  t[33] = address_of(&SS_FETCHELEMENT);
  t[34] = address_of(&SS_LENTYPE);
  return t;
}

}  // namespace
}  // namespace strkit::exports

extern "C" {

// The toolkit has nothing to release at unload.
int16_t WEP(int16_t /*exit_type*/) { return 1; }

void* LEXORN_ORDINAL(int ordinal) {
  static const strkit::exports::Table table = strkit::exports::make_table();
  if (ordinal < 0 || ordinal > strkit::exports::kLastOrdinal) return nullptr;
  return table[static_cast<std::size_t>(ordinal)];
}

int32_t LEXORN_VERSION(void) { return ORDX_VERSION_NUMBER; }

}  // extern "C"
