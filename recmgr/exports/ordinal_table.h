// recmgr/exports/ordinal_table.h - the record manager's export table by
// ordinal: the named exports and the functions reached by ordinal only.
#ifndef ORDX_RECMGR_EXPORTS_ORDINAL_TABLE_H
#define ORDX_RECMGR_EXPORTS_ORDINAL_TABLE_H

namespace recmgr::exports {

inline constexpr int kLastOrdinal = 39;

// The function at `ordinal` (its address, to be cast to the type that
// include/ordxmgr.h gives it), or nullptr for an ordinal that names no
// function.
void* ordinal_function(int ordinal);

}  // namespace recmgr::exports

#endif  // ORDX_RECMGR_EXPORTS_ORDINAL_TABLE_H
