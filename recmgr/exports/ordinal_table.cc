// recmgr/exports/ordinal_table.cc - the export table by ordinal. An entry is
// null until the layer that defines its function is linked into the frame.
#include "recmgr/exports/ordinal_table.h"

#include <array>
#include <cstddef>

#include "include/ordxmgr.h"
#include "recmgr/codes/open_diagnostic.h"
#include "recmgr/engine/engine_entry.h"
#include "recmgr/engine/file_lengths.h"
#include "recmgr/exports/handle_table.h"
#include "recmgr/exports/library_entry.h"
#include "recmgr/files/file_probes.h"

namespace recmgr::exports {
namespace {

// Turns a function pointer into the void* the table stores, so exports of every signature share
// one array; callers cast it back.
template <typename Function>
void* address_of(Function* function) {
  return reinterpret_cast<void*>(function);
}

using Table = std::array<void*, kLastOrdinal + 1>;

// Ordinals 0, 31, 32, 33 and 36 get no entry here and stay null.
Table make_table() {
  Table t{};  // every ordinal not set below names nothing
  t[1] = address_of(&WEP);
  t[2] = address_of(&ODXCREATE);
  t[3] = address_of(&ODXKILL);
  t[4] = address_of(&ODXOPEN);
  t[5] = address_of(&ODXCLOSE);
  t[6] = address_of(&ODXGET);
  t[7] = address_of(&ODXPUT);
  t[8] = address_of(&ODXDELETE);
  t[9] = address_of(&ODXBOF);
  t[10] = address_of(&ODXEOF);
  t[11] = address_of(&ODXWRITENOTE);
  t[12] = address_of(&ODXREADNOTE);
  t[13] = address_of(&ODXFLUSH);
  t[14] = address_of(&ODXINFO);
  t[15] = address_of(&ODXRETURNCODE);
  t[16] = address_of(&ODXENCODE);
  t[17] = address_of(&ODXDECODE);
  t[18] = address_of(&ODXBREAK);
  t[19] = address_of(&files::region_lock);
  t[20] = address_of(&engine::engine_find);
  t[21] = address_of(&engine::engine_next);
  t[22] = address_of(&engine::engine_previous);
  t[23] = address_of(&engine::engine_current);
  t[24] = address_of(&engine::engine_insert);
  t[25] = address_of(&engine::engine_delete);
  t[26] = address_of(&engine::engine_first);
  t[27] = address_of(&engine::engine_end);
  t[28] = address_of(&handle_table_add);
  t[29] = address_of(&handle_table_remove);
  t[30] = address_of(&handle_table_contains);
  // 31 close_task_datasets: offered only with a close (see ordinal_function).
  t[34] = address_of(&ODXEXTENDEDERROR);
  t[35] = address_of(&codes::open_diagnostic);
  t[37] = address_of(&engine::set_file_length);
  t[38] = address_of(&ODXCREATEEX);
  t[39] = address_of(&ODXCOMPACT);
  return t;
}

}  // namespace

void* ordinal_function(int ordinal) {
  // A function-local static is built on the first lookup, with initialization made thread-safe by
  // the language, and reused afterwards.
  static const Table table = make_table();
  // The range is checked before indexing, so -1 or 40 returns nullptr instead of reading past the
  // 40-entry array.
  if (ordinal < 0 || ordinal > kLastOrdinal) return nullptr;
  // Ordinal 31 is decided at each call: it is offered only when library_release_routine gives a
  // close, since close_task with a null release only drops entries.
  if (ordinal == ORDXMGR_ORD_CLOSE_TASK_DATASETS) {
    return library_release_routine() != nullptr
               ? address_of(&close_task_datasets)
               : nullptr;
  }
  // Any ordinal left unset in make_table answers nullptr here.
  return table[static_cast<size_t>(ordinal)];
}

}  // namespace recmgr::exports
