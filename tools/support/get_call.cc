// tools/support/get_call.cc - one ODXGET call.
#include "tools/support/get_call.h"

#include "include/ordxmgr.h"

namespace tools {

GetResult call_get(const DatasetSession& session, int16_t key_number,
                   int16_t flags, const HostString& key,
                   RecordVariable* record) {
  GetResult result;
  // Both key variables start empty for ODXGET to assign. They are freed when the function returns,
  // after their texts have been copied into `result`.
  const HostString found("");
  const HostString primary("");
  if (!found.made() || !primary.made()) {
    result.code = ORD_OUT_OF_MEMORY;
    return result;
  }
  void* address = nullptr;
  if (record != nullptr) {
    record->clear();
    address = record->address();
  }
  // key_number and flags are passed by address as the function's own copies, so anything ODXGET
  // writes through them stays local. A null record address is passed when no record is given.
  result.code = ODXGET(session.handle(), &key_number, &flags, key.get(),
                       found.get(), primary.get(), address);
  result.found = found.text();
  result.primary = primary.text();
  return result;
}

}  // namespace tools
