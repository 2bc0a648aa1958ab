// recmgr/frame/ordinal_table.cc - the export table by ordinal. An entry is
// null until the layer that defines its function is linked into the frame.
#include "recmgr/frame/ordinal_table.h"

#include <array>
#include <cstddef>

#include "include/ordxmgr.h"
#include "recmgr/files/file_probes.h"
#include "recmgr/frame/handle_table.h"
#include "recmgr/frame/library_entry.h"
#include "recmgr/frame/open_diagnostic.h"

namespace recmgr::frame {
namespace {

template <typename Function>
void* address_of(Function* function) {
  return reinterpret_cast<void*>(function);
}

using Table = std::array<void*, kLastOrdinal + 1>;

Table make_table() {
  Table t{};  // every ordinal not set below names nothing (yet)
  t[1] = address_of(&WEP);
  // 2 ODXCREATE, 3 ODXKILL, 4 ODXOPEN, 5 ODXCLOSE: dataset lifecycle.
  // 6 ODXGET, 7 ODXPUT, 8 ODXDELETE, 9 ODXBOF, 10 ODXEOF: records.
  // 11 ODXWRITENOTE, 12 ODXREADNOTE: notes.
  // 13 ODXFLUSH, 14 ODXINFO: dataset lifecycle.
  t[15] = address_of(&ODXRETURNCODE);
  t[16] = address_of(&ODXENCODE);
  t[17] = address_of(&ODXDECODE);
  t[18] = address_of(&ODXBREAK);
  t[19] = address_of(&files::region_lock);
  // 20 to 27 engine entry points, 37 set_file_length: key engine.
  t[28] = address_of(&handle_table_add);
  t[29] = address_of(&handle_table_remove);
  t[30] = address_of(&handle_table_contains);
  // 31 close_task_datasets: offered only with a close (see ordinal_function).
  t[34] = address_of(&ODXEXTENDEDERROR);
  t[35] = address_of(&open_diagnostic);
  return t;
}

}  // namespace

void* ordinal_function(int ordinal) {
  static const Table table = make_table();
  if (ordinal < 0 || ordinal > kLastOrdinal) return nullptr;
  if (ordinal == ORDXMGR_ORD_CLOSE_TASK_DATASETS) {
    return library_release_routine() != nullptr
               ? address_of(&close_task_datasets)
               : nullptr;
  }
  return table[static_cast<size_t>(ordinal)];
}

}  // namespace recmgr::frame
